// host/page_text.cpp: page_runs (see page_text.h). The canvas's display list is read through
// private_records; each item through its type's public record (tk.h): its tags, its
// coordinates and its configuration entries for -text and -font.
// Tests: tests/ui/pagetext.test (the runs read here and as the canvas gives them).
#include "page_text.h"

#include <cstring>
#include <map>
#include <string>

#include <tk.h>

#include "command_result.h"
#include "private_records.h"

namespace {

// Where a text item's record keeps its text and its font, found once from its type's
// configuration entries.
struct TextFields {
    const Tk_ItemType* type = nullptr;
    int text = -1;
    int font = -1;
};

bool find_fields(const Tk_ItemType* type, TextFields* fields)
{
    if (fields->type == type)
        return fields->text >= 0 && fields->font >= 0;
    fields->type = type;
    fields->text = fields->font = -1;
    for (const Tk_ConfigSpec* spec = type->configSpecs; spec && spec->type != TK_CONFIG_END;
         ++spec) {
        if (!spec->argvName)
            continue;
        if (std::strcmp(spec->argvName, "-text") == 0 && spec->type == TK_CONFIG_STRING)
            fields->text = spec->offset;
        else if (std::strcmp(spec->argvName, "-font") == 0 && spec->type == TK_CONFIG_FONT)
            fields->font = spec->offset;
    }
    return fields->text >= 0 && fields->font >= 0;
}

}  // namespace

int tcl_page_runs(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3)
        return fail(interp, "argument error");
    Tcl_Command token = Tcl_GetCommandFromObj(interp, objv[1]);
    Tcl_CmdInfo info;
    if (!token || !Tcl_GetCommandInfoFromToken(token, &info))
        return fail(interp, "argument error");
    if (!canvas_record_readable(interp, objv[1], token, info))
        return fail(interp, "unreadable");
    Tk_Canvas canvas = static_cast<Tk_Canvas>(info.objClientData);
    Tk_Uid tag = Tk_GetUid(Tcl_GetString(objv[2]));

    Tcl_Obj* run_start = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* run_item = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* run_x = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* run_font = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* line_start = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* line_run = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* line_y = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* line_height = Tcl_NewListObj(0, nullptr);
    Tcl_Obj* lists[] = {run_start, run_item, run_x, run_font,
                        line_start, line_run, line_y, line_height};
    for (Tcl_Obj* list : lists)
        Tcl_IncrRefCount(list);
    // One name object and one linespace per font: a page uses a few.
    std::map<Tk_Font, std::pair<Tcl_Obj*, int>> fonts;
    std::string text;
    long offset = 0;
    long runs = 0;
    bool in_line = false;
    double top = 0;
    int height = 0;
    int first = -1;
    int last = -1;
    TextFields fields;
    int code = TCL_OK;
    for (Tk_Item* item = canvas_first_item(info.objClientData); item; item = item->nextPtr) {
        bool tagged = false;
        for (int i = 0; i < item->numTags && !tagged; ++i)
            tagged = item->tagPtr[i] == tag;
        if (!tagged)
            continue;
        if (first < 0)
            first = item->id;
        last = item->id;
        if (std::strcmp(item->typePtr->name, "text") != 0)
            continue;
        if (!find_fields(item->typePtr, &fields)) {
            code = fail(interp, "unreadable");
            break;
        }
        // The item's coordinates, as `CANVAS coords ID` gives them.
        if (item->typePtr->coordProc(interp, canvas, item, 0, nullptr) != TCL_OK) {
            code = TCL_ERROR;
            break;
        }
        Tcl_Obj* coords = Tcl_GetObjResult(interp);
        Tcl_Obj* x = nullptr;
        Tcl_Obj* y = nullptr;
        double ty = 0;
        if (Tcl_ListObjIndex(interp, coords, 0, &x) != TCL_OK || !x
            || Tcl_ListObjIndex(interp, coords, 1, &y) != TCL_OK || !y
            || Tcl_GetDoubleFromObj(interp, y, &ty) != TCL_OK) {
            code = fail(interp, "unreadable");
            break;
        }
        Tcl_IncrRefCount(x);
        Tcl_IncrRefCount(y);
        Tcl_ResetResult(interp);
        const char* run = *reinterpret_cast<char**>(reinterpret_cast<char*>(item) + fields.text);
        Tk_Font font = *reinterpret_cast<Tk_Font*>(reinterpret_cast<char*>(item) + fields.font);
        if (!run)
            run = "";
        auto known = fonts.find(font);
        if (known == fonts.end()) {
            Tk_FontMetrics metrics;
            Tk_GetFontMetrics(font, &metrics);
            Tcl_Obj* name = Tcl_NewStringObj(Tk_NameOfFont(font), -1);
            Tcl_IncrRefCount(name);
            known = fonts.emplace(font, std::make_pair(name, metrics.linespace)).first;
        }
        if (!in_line || ty != top) {
            if (in_line) {
                Tcl_ListObjAppendElement(nullptr, line_height, Tcl_NewIntObj(height));
                text.push_back('\n');
                ++offset;
            }
            in_line = true;
            top = ty;
            height = 0;
            Tcl_ListObjAppendElement(nullptr, line_start, Tcl_NewLongObj(offset));
            Tcl_ListObjAppendElement(nullptr, line_run, Tcl_NewLongObj(runs));
            Tcl_ListObjAppendElement(nullptr, line_y, y);
        }
        Tcl_ListObjAppendElement(nullptr, run_start, Tcl_NewLongObj(offset));
        Tcl_ListObjAppendElement(nullptr, run_item, Tcl_NewIntObj(item->id));
        Tcl_ListObjAppendElement(nullptr, run_x, x);
        Tcl_ListObjAppendElement(nullptr, run_font, known->second.first);
        Tcl_DecrRefCount(x);
        Tcl_DecrRefCount(y);
        size_t bytes = std::strlen(run);
        text.append(run, bytes);
        offset += Tcl_NumUtfChars(run, static_cast<int>(bytes));
        ++runs;
        if (known->second.second > height)
            height = known->second.second;
    }
    if (code == TCL_OK && in_line)
        Tcl_ListObjAppendElement(nullptr, line_height, Tcl_NewIntObj(height));
    if (code == TCL_OK) {
        Tcl_Obj* result = Tcl_NewListObj(0, nullptr);
        auto add = [result](const char* name, Tcl_Obj* value) {
            Tcl_ListObjAppendElement(nullptr, result, Tcl_NewStringObj(name, -1));
            Tcl_ListObjAppendElement(nullptr, result, value);
        };
        add("first", first < 0 ? Tcl_NewObj() : Tcl_NewIntObj(first));
        add("last", last < 0 ? Tcl_NewObj() : Tcl_NewIntObj(last));
        add("text", Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
        const char* names[] = {"run_start", "run_item", "run_x", "run_font",
                               "line_start", "line_run", "line_y", "line_height"};
        for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
            add(names[i], lists[i]);
        Tcl_SetObjResult(interp, result);
    }
    for (Tcl_Obj* list : lists)
        Tcl_DecrRefCount(list);
    for (auto& font : fonts)
        Tcl_DecrRefCount(font.second.first);
    return code;
}
