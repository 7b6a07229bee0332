# desktop/install_dirs.cmake: what lets desktop/uninstall.sh take away the folders that an
# install made, and only those. CMake's manifest lists files; an install also makes the
# folders they need, and some of those were there before (PREFIX/share, often). So the first
# step of every install lists the folders under the prefix, and the last one writes, beside the
# manifest (install_dirs*.txt beside install_manifest*.txt), the folders that the installed
# files sit in and that the first step did not see. The top CMakeLists.txt includes this ahead
# of every other folder, so that the first step comes before any file is installed.
#
# The record: "destdir=DESTDIR", "prefix=PREFIX", then one folder a line, without DESTDIR as the
# manifest writes its files. Installing again into the same place keeps the folders that the
# earlier install made, as long as they are still there.

install(CODE [[
    # The manifest and the record hold one path a line, and CMake's lists split at ";": a line
    # break or a semicolon in a path would make them name other files, which an uninstall
    # would then remove.
    if(CMAKE_INSTALL_PREFIX MATCHES "[\r\n;]")
        message(FATAL_ERROR "pelaro: the install prefix holds a line break or a semicolon; "
                            "nothing was installed")
    endif()
    if("$ENV{DESTDIR}" MATCHES "[\r\n;]")
        message(FATAL_ERROR "pelaro: DESTDIR holds a line break or a semicolon; nothing was "
                            "installed")
    endif()
    if(NOT DEFINED pelaro_dirs_before)
        # find lists a folder even where it cannot read inside it, which is all this needs.
        execute_process(COMMAND find "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" -type d
                        OUTPUT_VARIABLE pelaro_dirs_before ERROR_QUIET)
        set(pelaro_dirs_before "\n${pelaro_dirs_before}")
    endif()
]] ALL_COMPONENTS)

function(pelaro_record_install_dirs)
    set(code [[
    if(CMAKE_INSTALL_COMPONENT)
        set(record "@dir@/install_dirs_${CMAKE_INSTALL_COMPONENT}.txt")
    else()
        set(record "@dir@/install_dirs.txt")
    endif()
    set(root "$ENV{DESTDIR}")
    set(prefix "${CMAKE_INSTALL_PREFIX}")
    # Every folder between an installed file and the prefix, the prefix itself left out.
    set(needed)
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        get_filename_component(dir "${file}" DIRECTORY)
        string(FIND "${dir}" "${prefix}/" at)
        list(FIND needed "${dir}" seen)
        while(at EQUAL 0 AND seen EQUAL -1)
            list(APPEND needed "${dir}")
            get_filename_component(dir "${dir}" DIRECTORY)
            string(FIND "${dir}" "${prefix}/" at)
            list(FIND needed "${dir}" seen)
        endwhile()
    endforeach()
    set(made)
    foreach(dir IN LISTS needed)
        string(FIND "${pelaro_dirs_before}" "\n${root}${dir}\n" at)
        if(at EQUAL -1)
            list(APPEND made "${dir}")
        endif()
    endforeach()
    set(head "destdir=${root}\nprefix=${prefix}\n")
    if(EXISTS "${record}")
        file(READ "${record}" earlier)
        string(FIND "${earlier}" "${head}" at)
        if(at EQUAL 0)
            string(LENGTH "${head}" skip)
            string(SUBSTRING "${earlier}" ${skip} -1 earlier)
            string(REPLACE "\n" ";" earlier "${earlier}")
            foreach(dir IN LISTS earlier)
                if(IS_DIRECTORY "${root}${dir}")
                    list(APPEND made "${dir}")
                endif()
            endforeach()
        endif()
    endif()
    list(REMOVE_DUPLICATES made)
    list(SORT made)
    set(lines)
    if(made)
        list(JOIN made "\n" lines)
        string(APPEND lines "\n")
    endif()
    file(WRITE "${record}" "${head}${lines}")
]])
    set(dir ${CMAKE_BINARY_DIR})
    string(CONFIGURE "${code}" code @ONLY)
    install(CODE "${code}" ALL_COMPONENTS)
endfunction()

# After every other folder's install steps: the deferred call runs at the end of the top
# folder, whose steps come last in the install script.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pelaro_record_install_dirs)
