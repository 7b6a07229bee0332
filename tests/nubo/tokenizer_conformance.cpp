// tests/nubo/tokenizer_conformance.cpp: runs the html5lib tokenizer tests against the tokenizer
// (with and without its fast lanes) and compares whole token lists (parse errors are not
// checked); with --tool, also a share of them through nubo-tokdump.
// Usage: tokenizer_conformance DIR [--tool PATH]
#include "tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "conformance_runner.h"

namespace {

// A JSON value; objects keep their members in order.
struct Value {
    // Says which of the fields below holds the value; the others keep their defaults. A
    // default-constructed Value is a JSON null, which the parser and optional_value rely on.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double number = 0;
    std::string str;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // Returns the first member with that key, or null if there is none, as for any Value without
    // members. The pointer goes into `members` and is good until that vector changes. A member
    // whose value is JSON null still gives a non-null pointer.
    const Value* get(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

// Deep comparison: arrays and members compare their elements through this same operator. The order
// of array items counts.
bool operator==(const Value& a, const Value& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Null: return true;
    case Value::Bool: return a.b == b.b;
    case Value::Number: return a.number == b.number;
    case Value::String: return a.str == b.str;
    case Value::Array: return a.items == b.items;
    case Value::Object: {        // attribute order is not part of a token
        // Sorts copies, since the operands are const and show() should still print the members in
        // their own order.
        auto x = a.members, y = b.members;
        // Compares keys alone because Value has no ordering; the values are compared by == once
        // both lists are sorted.
        auto by_key = [](const auto& l, const auto& r) { return l.first < r.first; };
        std::sort(x.begin(), x.end(), by_key);
        std::sort(y.begin(), y.end(), by_key);
        return x == y;
    }
    }
    return false;
}

// UTF-8, with a lone surrogate written in the same three-byte form as any other code point.
// Written apart from nubo_utf8.h's encoder, which the tokenizer uses: the expected tokens are
// not made by the code whose output they check.
void append_utf8(std::string* out, unsigned cp)
{
    // The first byte carries the length mark and the top bits, each further byte six bits. U+00E9
    // becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29. The lone surrogate U+D800 becomes ED A0 80.
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads exactly four hex digits of either case. When fewer are left or one is no hex digit it
// returns false and leaves *out as it was.
bool read_hex4(const std::string& s, size_t at, unsigned* out)
{
    if (at + 4 > s.size())
        return false;
    unsigned v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "00e9" runs through 0, 0, 14 and 14 * 16
        // + 9 = 233.
        v = v * 16 + d;
    }
    *out = v;
    return true;
}

// A \uHHHH escape at `at` (pairs of surrogates joined); advances `at` past it.
bool read_u_escape(const std::string& s, size_t* at, std::string* out)
{
    unsigned cp;
    // The callers have already seen the backslash and the "u", so the digits start two bytes on.
    // On failure neither *at nor *out has changed, which unescape() depends on.
    if (!read_hex4(s, *at + 2, &cp))
        return false;
    *at += 6;
    unsigned low;
    // Looks for a second escape only after a high surrogate, and takes it only if it is a low one.
    // Otherwise the high surrogate is written alone and the next escape is left for the next call.
    if (cp >= 0xD800 && cp <= 0xDBFF && *at + 1 < s.size() && s[*at] == '\\' &&
        s[*at + 1] == 'u' && read_hex4(s, *at + 2, &low) && low >= 0xDC00 && low <= 0xDFFF) {
        // Ten bits from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        *at += 6;
    }
    append_utf8(out, cp);
    return true;
}

// A recursive descent parser with one position shared by its methods. Each method returns false at
// the first thing it can't read, leaving the position and the Value partly advanced, so a reader
// is good for one parse into a fresh Value.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool parse(Value* v)
    {
        // The comma expression skips trailing white space before the end check, so "[] x" fails
        // although "[]" was read.
        return value(v) && (skip_ws(), pos_ == s_.size());
    }

private:
    void skip_ws()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' ||
                                    s_[pos_] == '\t'))
            ++pos_;
    }
    // Moves the position only on a match, so value() can try one word after another. compare()
    // stops at the end of the text, where a cut-off word is simply unequal.
    bool literal(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (s_.compare(pos_, n, word) != 0)
            return false;
        pos_ += n;
        return true;
    }
    // Expects pos_ to be inside the text; both callers check that first. Bytes outside escapes are
    // copied as they are, so UTF-8 passes through unchanged.
    bool string(std::string* out)
    {
        if (s_[pos_] != '"')
            return false;
        ++pos_;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            if (s_[pos_] != '\\') {
                out->push_back(s_[pos_++]);
                continue;
            }
            if (pos_ + 1 >= s_.size())
                return false;
            char e = s_[pos_ + 1];
            if (e == 'u') {
                // read_u_escape moves pos_ past the escape itself, or past two for a surrogate
                // pair, so the += 2 below must not run too.
                if (!read_u_escape(s_, &pos_, out))
                    return false;
                continue;
            }
            // The two strings run in parallel: "n" is at index 5 of the first, and index 5 of the
            // second is a line feed.
            const char* from = "\"\\/bfnrt";
            const char* to = "\"\\/\b\f\n\r\t";
            // The count of 8 keeps the literal's closing zero byte out of the search, so a zero
            // byte after a backslash is refused.
            const char* hit = std::char_traits<char>::find(from, 8, e);
            if (!hit)
                return false;
            out->push_back(to[hit - from]);
            pos_ += 2;
        }
        // The loop also ends when the text runs out, which means the closing quote never came.
        if (pos_ >= s_.size())
            return false;
        ++pos_;
        return true;
    }
    // Chooses by the first byte after white space. What is not a string, container or known word
    // is tried as a number.
    bool value(Value* v)
    {
        skip_ws();
        if (pos_ >= s_.size())
            return false;
        char c = s_[pos_];
        if (c == '"') {
            v->kind = Value::String;
            return string(&v->str);
        }
        if (c == '[' || c == '{')
            return container(v, c == '{');
        if (literal("true") || literal("false")) {
            v->kind = Value::Bool;
            // Both words end in "e", so the letter before it decides: "u" in true, "s" in false.
            v->b = s_[pos_ - 1] == 'e' && s_[pos_ - 2] == 'u';
            return true;
        }
        // Nothing to store: v is still the null it was constructed as.
        if (literal("null"))
            return true;
        // Takes the longest run of bytes that can occur in a number and lets strtod convert it;
        // from "-1.5e3," it takes six bytes. An empty run means there is no value here.
        size_t end = pos_;
        while (end < s_.size() && std::string("+-.0123456789eE").find(s_[end]) != std::string::npos)
            ++end;
        if (end == pos_)
            return false;
        v->kind = Value::Number;
        v->number = std::strtod(s_.substr(pos_, end - pos_).c_str(), nullptr);
        pos_ = end;
        return true;
    }
    // Starts with pos_ on the opening bracket and ends just past the closing one. Arrays and
    // objects share the loop; an object's element has a key and a colon in front.
    bool container(Value* v, bool object)
    {
        v->kind = object ? Value::Object : Value::Array;
        char close = object ? '}' : ']';
        ++pos_;
        skip_ws();
        // An empty container is handled here because the loop below expects an element on each
        // pass.
        if (pos_ < s_.size() && s_[pos_] == close) {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_ws();
            if (object) {
                std::string key;
                if (pos_ >= s_.size() || !string(&key))
                    return false;
                skip_ws();
                if (pos_ >= s_.size() || s_[pos_++] != ':')
                    return false;
                // The member is added first and its value parsed in place. The nested call fills
                // only that new Value, so the pointer to it stays good. Repeated keys are all
                // kept, and get() finds the first.
                v->members.emplace_back(key, Value());
                if (!value(&v->members.back().second))
                    return false;
            } else {
                v->items.emplace_back();
                if (!value(&v->items.back()))
                    return false;
            }
            skip_ws();
            if (pos_ >= s_.size())
                return false;
            // Consumes the separator: the closing bracket ends the container, a comma leads to the
            // next element, anything else is an error.
            char c = s_[pos_++];
            if (c == close)
                return true;
            if (c != ',')
                return false;
        }
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& s_;
    size_t pos_ = 0;
};

// The second unescaping of a doubleEscaped test: \uHHHH sequences in already decoded text.
std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        // On success read_u_escape has moved i past the escape. If the digits are bad, i still
        // points at the backslash, which is then copied like any other byte.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'u' && read_u_escape(s, &i, &out))
            continue;
        out.push_back(s[i++]);
    }
    return out;
}

// Walks the whole test, so the input, the expected tokens and the member names, which include
// attribute names, are all decoded alike.
void unescape_all(Value* v)
{
    if (v->kind == Value::String)
        v->str = unescape(v->str);
    for (Value& item : v->items)
        unescape_all(&item);
    for (auto& m : v->members) {
        m.first = unescape(m.first);
        unescape_all(&m.second);
    }
}

Value string_value(const std::string& s)
{
    Value v;
    v.kind = Value::String;
    v.str = s;
    return v;
}

Value bool_value(bool b)
{
    Value v;
    v.kind = Value::Bool;
    v.b = b;
    return v;
}

Value optional_value(bool present, const std::string& s)
{
    // Absent becomes null and present but empty becomes "", two results that compare unequal.
    return present ? string_value(s) : Value();
}

// Adjacent Character tokens are one token in the expected lists.
void merge_characters(std::vector<Value>* tokens)
{
    std::vector<Value> out;
    for (Value& t : *tokens) {
        // The size is checked before items[0] is read. ["Character", "a"] followed by
        // ["Character", "b"] becomes ["Character", "ab"].
        bool chars = t.kind == Value::Array && t.items.size() == 2 && t.items[0].str == "Character";
        if (chars && !out.empty() && out.back().items[0].str == "Character" &&
            out.back().items.size() == 2)
            out.back().items[1].str += t.items[1].str;
        else
            out.push_back(std::move(t));
    }
    *tokens = std::move(out);
}

// Builds each token in the array form of the expected lists, so that results and expectations can
// be compared with ==.
class CollectSink : public nubo::TokenSink {
public:
    std::vector<Value> tokens;

    void characters(std::string_view run) override
    {
        // The run is only a view, so its bytes are copied into the token.
        add({string_value("Character"), string_value(std::string(run))});
    }
    void tag(const nubo::Tag& tag) override
    {
        // An end tag is reported by name alone; attributes or a slash on it do not reach the list.
        if (tag.end) {
            add({string_value("EndTag"), string_value(tag.name.str())});
            return;
        }
        Value attrs;
        attrs.kind = Value::Object;
        for (const auto& a : tag.attributes)
            attrs.members.emplace_back(a.name, string_value(a.value));
        std::vector<Value> t = {string_value("StartTag"), string_value(tag.name.str()), attrs};
        // The fourth item is there only for a self-closing tag; a false in its place would make
        // the arrays differ in length.
        if (tag.self_closing)
            t.push_back(bool_value(true));
        add(std::move(t));
    }
    void comment(const std::string& data) override
    {
        add({string_value("Comment"), string_value(data)});
    }
    void doctype(const nubo::Doctype& d) override
    {
        // The last item is the opposite of force_quirks. A doctype with just the name html gives
        // ["DOCTYPE", "html", null, null, true].
        add({string_value("DOCTYPE"), optional_value(d.has_name, d.name),
             optional_value(d.has_public_id, d.public_id),
             optional_value(d.has_system_id, d.system_id), bool_value(!d.force_quirks)});
    }

private:
    void add(std::vector<Value> items)
    {
        Value v;
        v.kind = Value::Array;
        v.items = std::move(items);
        tokens.push_back(std::move(v));
    }
};

std::string show(const Value& v)
{
    std::ostringstream out;
    switch (v.kind) {
    case Value::Null: out << "null"; break;
    case Value::Bool: out << (v.b ? "true" : "false"); break;
    case Value::Number: out << v.number; break;
    case Value::String:
        out << '"';
        // Unsigned, because a UTF-8 byte in a signed char would be negative and pass the < 0x20
        // test.
        for (unsigned char c : v.str) {
            if (c < 0x20 || c == '"' || c == '\\') {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04X", c);
                out << buf;
            } else {
                out << c;
            }
        }
        out << '"';
        break;
    case Value::Array:
        out << '[';
        for (size_t i = 0; i < v.items.size(); ++i)
            out << (i ? ", " : "") << show(v.items[i]);
        out << ']';
        break;
    case Value::Object:
        out << '{';
        // Member names go through string_value to get the same quotes and escapes as any string.
        for (size_t i = 0; i < v.members.size(); ++i)
            out << (i ? ", " : "") << show(string_value(v.members[i].first)) << ": "
                << show(v.members[i].second);
        out << '}';
        break;
    }
    return out.str();
}

std::string show_list(const std::vector<Value>& tokens)
{
    Value v;
    v.kind = Value::Array;
    v.items = tokens;
    return show(v);
}

// One test in one start state; load_cases makes several of these from a test that lists several
// states.
struct Case {
    std::string description, input, state_name, last_start_tag;
    std::vector<Value> want;
};

// Uses a new sink and tokenizer for each call, so nothing carries over between cases or between
// the slow and the fast run. All settings are made before run().
std::vector<Value> run_direct(const Case& c, bool fast)
{
    CollectSink sink;
    nubo::Tokenizer tokenizer(c.input.data(), c.input.size(), &sink);
    tokenizer.set_keep_attributes(true);
    tokenizer.set_fast_paths(fast);
    nubo::State state;
    if (nubo::state_from_name(c.state_name, &state))
        tokenizer.set_state(state);
    tokenizer.set_last_start_tag(c.last_start_tag);
    tokenizer.run();
    // Text may arrive in several runs, cut at different places with and without the fast lanes.
    // Merging removes that difference, as load_cases does for the expected list.
    merge_characters(&sink.tokens);
    return sink.tokens;
}

// The same case through nubo-tokdump: input in a file, state in the environment, one JSON
// array per output line.
bool run_tool(const std::string& tool, const Case& c, std::vector<Value>* got)
{
    setenv("TOK_STATE", c.state_name.c_str(), 1);
    // The environment outlives the call, so a tag name set for an earlier case has to be removed
    // when this one has none.
    if (c.last_start_tag.empty())
        unsetenv("TOK_LAST_START_TAG");
    else
        setenv("TOK_LAST_START_TAG", c.last_start_tag.c_str(), 1);
    std::string output;
    bool ok = run_with_input("'" + tool + "'", c.input, &output);
    std::istringstream lines(output);
    std::string line;
    // Stops at the first line that is not one complete JSON value. What was read of that line is
    // still added, so it appears in the failure message.
    while (ok && std::getline(lines, line)) {
        Value v;
        ok = JsonReader(line).parse(&v);
        got->push_back(std::move(v));
    }
    merge_characters(got);
    return ok;
}

bool load_cases(const std::filesystem::path& file, std::vector<Case>* cases)
{
    // Binary mode keeps the bytes as they are in the file, with no line-end translation.
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Value root;
    if (!in.good() && !in.eof())
        return false;
    if (!JsonReader(text).parse(&root) || !root.get("tests"))
        return false;
    for (const Value& t : root.get("tests")->items) {
        // A copy, since unescape_all changes the test in place and the loop's element is const.
        Value test = t;
        const Value* twice = test.get("doubleEscaped");
        if (twice && twice->kind == Value::Bool && twice->b)
            unescape_all(&test);
        Case base;
        base.description = test.get("description") ? test.get("description")->str : "";
        base.input = test.get("input") ? test.get("input")->str : "";
        if (const Value* last = test.get("lastStartTag"))
            base.last_start_tag = last->str;
        if (const Value* out = test.get("output"))
            base.want = out->items;
        merge_characters(&base.want);
        // Without initialStates a test runs once, in the data state. With it, the list replaces
        // this default and each name gives a case of its own, all with the same input and expected
        // tokens.
        std::vector<std::string> states = {"Data state"};
        if (const Value* s = test.get("initialStates")) {
            states.clear();
            for (const Value& name : s->items)
                states.push_back(name.str);
        }
        for (const std::string& state : states) {
            Case c = base;
            c.state_name = state;
            cases->push_back(std::move(c));
        }
    }
    return true;
}

// Case i of `file` through the state machine alone and with its fast lanes: both must give
// the tokens.
bool check(const std::string& file, size_t i, const Case& c)
{
    // Both runs are made before comparing, so a failure prints both lists and shows whether one
    // lane or both went wrong.
    std::vector<Value> slow = run_direct(c, false), fast = run_direct(c, true);
    if (slow == c.want && fast == c.want)
        return true;
    std::printf("FAIL %s #%zu %s (%s)\n  input: %s\n  want:  %s\n  got:   %s\n  fast:  %s\n",
                file.c_str(), i, c.description.c_str(), c.state_name.c_str(),
                show(string_value(c.input)).c_str(), show_list(c.want).c_str(),
                show_list(slow).c_str(), show_list(fast).c_str());
    return false;
}

bool check_tool(const std::string& tool, const std::string& file, size_t i, const Case& c)
{
    std::vector<Value> got;
    // Fails if the tool's run or its output can't be read as well as on a difference; `got` then
    // holds what was read up to that point.
    if (run_tool(tool, c, &got) && got == c.want)
        return true;
    std::printf("FAIL (nubo-tokdump) %s #%zu %s\n  got: %s\n", file.c_str(), i,
                c.description.c_str(), show_list(got).c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Every 50th case (all of a small file) also goes through the tool.
    auto every_50th = [](size_t i, size_t count) { return count < 100 || i % 50 == 0; };
    // The share for the tool: in a file of 120 cases every_50th accepts indexes 0, 50 and 100, in
    // one of 99 cases it accepts them all.
    const ConformanceSuite<Case> suite = {".test", "nubo-tokdump", load_cases, check, check_tool,
                                          every_50th};
    return run_conformance(argc, argv, suite);
}
