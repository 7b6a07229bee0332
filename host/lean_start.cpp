// host/lean_start.cpp: the work a stock Tk start does that the browser's start leaves out or
// puts off, where nothing the user sees changes.
//
// - Xlib parses the locale's Compose table (about half a megabyte of text for UTF-8 locales)
//   whenever an input method is opened, which Tk does as it opens the display; with a cache
//   folder named by XCOMPOSECACHE it reads the parsed table back instead (a quarter of a
//   millisecond against about eleven, measured). Xlib keeps no such cache for root.
// - tk.tcl ends by loading ttk: its widget bindings, its themes and the style of each, a
//   score of files, none of which the interface's classic widgets use. Only ttk's fonts are
//   needed at once (TkDefaultFont and the others are what the classic widgets draw with on
//   X11); the rest is loaded the first time a ttk command runs (Tk's error dialog, for one).
// - tk.tcl reads the class bindings of every classic widget; those of the five the interface
//   never makes (listbox, panedwindow, scale, spinbox, text) are read as the first of each
//   is made.
// - tk.tcl loads msgcat and Tk's message catalogs for the texts of Tk's own dialogs; here
//   they are loaded the first time Tk asks for such a text.
// - Tk makes an input context for every window as it handles the window's first event: some
//   thirty at the first map, for frames, labels, scrollbars and menus that never take the
//   keyboard. Here a window gets its input context when it first takes the focus, which is
//   when the input method starts to see its keys (Tk hands a key to the input method through
//   the focus window's context). That reaches into Tk's private window record, which
//   host/private_records.cpp alone reads (defer_input_contexts).
// Tests: tests/host/startup.test (the cache folder, the deferred loads, composed characters
// typed into the address bar).
#include "lean_start.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <tk.h>

namespace {

// A folder at `path`: made with mode 0700 when missing; true when a folder is there now.
bool make_folder(const char* path)
{
    if (mkdir(path, 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Tk's initialisation, which Tk_Init runs when a command of this name exists: tk.tcl from the
// first folder of those that stock Tk searches first (a library set before Tk started,
// TK_LIBRARY, the folder Tk was built for, Tk's folder beside each of auto_path's) that holds
// one, with its two eager loads replaced; when none does, or its tk.tcl does not read as
// expected, Tk's own search and tk.tcl as it is.
const char kTkInit[] = R"tcl(
namespace eval ::pelaro_lean {
    namespace eval ttk {}
    namespace eval class {}

    proc tk_init {} {
        global tk_library tk_version env auto_path
        if {[info exists tk_library] && $tk_library ne ""} {
            set dirs [list $tk_library]
        } else {
            set dirs {}
            if {[info exists env(TK_LIBRARY)]} {
                lappend dirs $env(TK_LIBRARY)
            }
            if {![catch {::tk::pkgconfig get scriptdir,runtime} dir]} {
                lappend dirs $dir
            }
            foreach dir $auto_path {
                lappend dirs [file join $dir tk$tk_version]
            }
        }
        foreach dir $dirs {
            set file [file join $dir tk.tcl]
            if {[file exists $file]} {
                break
            }
        }
        if {![info exists file] || ![file exists $file] || [catch {open $file} f]} {
            return 0
        }
        set text [read $f]
        close $f
        set eager_msgcat {[catch {package require msgcat}]}
        set eager_ttk {if {$::ttk::library ne ""} {
    uplevel \#0 [list source -encoding utf-8 $::ttk::library/ttk.tcl]
}}
        if {[string first $eager_msgcat $text] < 0 || [string first $eager_ttk $text] < 0} {
            return 0
        }
        set deferred [list $eager_msgcat {[::pelaro_lean::defer_msgcat]} \
                          $eager_ttk ::pelaro_lean::defer_ttk]
        foreach class {listbox panedwindow scale spinbox text} {
            lappend deferred "\tSourceLibFile $class\n" "\t::pelaro_lean::defer_class $class\n"
        }
        set text [string map $deferred $text]
        set tk_library $dir
        set script [info script]
        info script $file
        try {
            uplevel #0 $text
        } finally {
            info script $script
        }
        return 1
    }

    # Tk's texts: tk.tcl takes the branch for a missing msgcat and defines its stand-ins,
    # which defer_ttk then replaces by these, keeping the names tk.tcl imported.
    proc defer_msgcat {} {
        return 1
    }
    proc msgcat {} {
        variable msgcat
        if {![info exists msgcat]} {
            set msgcat [expr {![catch {package require msgcat}]}]
            if {$msgcat} {
                namespace eval ::tk::msgcat [list ::msgcat::mcload \
                                                 [file join $::tk_library msgs]]
            }
        }
        return $msgcat
    }
    proc lazy_texts {} {
        proc ::tk::msgcat::mc {src args} {
            if {[::pelaro_lean::msgcat]} {
                tailcall ::msgcat::mc $src {*}$args
            }
            return [format $src {*}$args]
        }
        proc ::tk::msgcat::mcmax {args} {
            if {[::pelaro_lean::msgcat]} {
                tailcall ::msgcat::mcmax {*}$args
            }
            set max 0
            foreach string $args {
                set max [expr {max($max, [string length $string])}]
            }
            return $max
        }
    }

    # The class bindings of the widgets the interface does not use (listbox, panedwindow,
    # scale, spinbox, text), from the file Tk keeps them in: each widget command stands in for
    # itself until it first runs, which reads that file before the first widget of the class is
    # made and so before it sees an event.
    proc defer_class {class} {
        rename ::$class ::pelaro_lean::class::$class
        proc ::$class args "::pelaro_lean::load_class $class; tailcall ::$class {*}\$args"
    }
    proc load_class {class} {
        if {[llength [info commands ::pelaro_lean::class::$class]]} {
            rename ::$class {}
            rename ::pelaro_lean::class::$class ::$class
            ::tk::SourceLibFile $class
        }
    }

    # ttk: its fonts now; each of its commands stands in for itself until the first of them
    # runs, which brings the rest of ttk in as tk.tcl would have.
    proc defer_ttk {} {
        lazy_texts
        if {$::ttk::library eq ""} {
            return
        }
        uplevel #0 [list source -encoding utf-8 [file join $::ttk::library fonts.tcl]]
        foreach command [info commands ::ttk::*] {
            rename $command ::pelaro_lean::ttk::[namespace tail $command]
            proc $command args "::pelaro_lean::load_ttk; tailcall $command {*}\$args"
        }
        foreach name {themes setTheme} {
            set ::auto_index(::ttk::$name) ::pelaro_lean::load_ttk
        }
    }
    proc load_ttk {} {
        variable ttk_loaded
        if {[info exists ttk_loaded]} {
            return
        }
        set ttk_loaded 1
        foreach command [info commands ::pelaro_lean::ttk::*] {
            set name ::ttk::[namespace tail $command]
            rename $name {}
            rename $command $name
        }
        foreach name {themes setTheme} {
            unset -nocomplain ::auto_index(::ttk::$name)
        }
        uplevel #0 [list source -encoding utf-8 [file join $::ttk::library ttk.tcl]]
    }
}
proc ::tkInit {} {
    global tk_version tk_patchLevel
    rename ::tkInit {}
    if {![::pelaro_lean::tk_init]} {
        tcl_findLibrary tk $tk_version $tk_patchLevel tk.tcl TK_LIBRARY tk_library
    }
}
)tcl";

}  // namespace

void use_compose_cache()
{
    if (std::getenv("XCOMPOSECACHE"))
        return;
    char base[PATH_MAX];
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    int length;
    if (cache && cache[0] == '/')
        length = std::snprintf(base, sizeof base, "%s", cache);
    else if (home && home[0] == '/')
        length = std::snprintf(base, sizeof base, "%s/.cache", home);
    else
        return;
    char pelaro[PATH_MAX + 8];
    char compose[PATH_MAX + 16];
    if (length < 0 || length >= static_cast<int>(sizeof base))
        return;
    std::snprintf(pelaro, sizeof pelaro, "%s/pelaro", base);
    std::snprintf(compose, sizeof compose, "%s/pelaro/compose", base);
    if (!make_folder(base) || !make_folder(pelaro) || !make_folder(compose) ||
        access(compose, W_OK | X_OK) != 0)
        return;
    setenv("XCOMPOSECACHE", compose, 0);
}

void define_lean_tk_init(Tcl_Interp* interp)
{
    if (Tcl_Eval(interp, kTkInit) != TCL_OK)
        Tcl_ResetResult(interp);        // Tk's own initialisation then runs as in a stock wish
}
