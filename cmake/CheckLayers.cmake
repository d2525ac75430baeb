cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes what its layer may not use: a header of a layer its targets
# do not link, Qt's headers in a layer that does not link Qt, or a header of the operating
# system outside src/platform. Run at build time (see the top-level CMakeLists.txt) as
#   cmake -DSOURCE_DIR=<src> -DLAYER_GRAPH=<file> [-DCONTRIBUTING=<file>] [-DSTAMP=<file>]
#         -P CheckLayers.cmake
# The layer graph is the one LayerGraph.cmake wrote from the targets' links at configure time;
# with CONTRIBUTING, that file's table of layers must say what the links say.
include(${LAYER_GRAPH})

# The headers of the libraries the layers link that are named like C headers. Any other
# include <NAME.h> is the operating system's (POSIX, Win32) or the C library's, which C++ code
# includes by its C++ names (<cstring>, <cerrno>): only src/platform includes those.
set(library_headers "^(sqlite3|libpq-fe|sql|sqlext)\\.h$")
set(system_layer platform)

set(problems "")
foreach(layer IN LISTS layers)
    string(REPLACE "/" "_" key "${layer}")
    set(allowed ${allowed_${key}})
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*\"((app/[a-z]+)|([a-z]+))/")
                set(target_layer "${CMAKE_MATCH_1}")
                list(FIND allowed "${target_layer}" found)
                list(FIND layers "${target_layer}" built)
                # A layer this configuration does not build (the windows' layers without
                # ARES_WITH_GUI) is checked by the builds that have it.
                if(found EQUAL -1 AND NOT built EQUAL -1)
                    string(APPEND problems
                           "  ${shown}: ${layer} does not link ${target_layer} (${line})\n")
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*<Q[A-Za-z]*(/[A-Za-z]*)?>")
                list(FIND qt_layers "${layer}" found)
                if(found EQUAL -1)
                    string(APPEND problems "  ${shown}: ${layer} does not link Qt (${line})\n")
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+\\.h)>")
                set(header "${CMAKE_MATCH_1}")
                if(NOT header MATCHES "${library_headers}" AND NOT layer STREQUAL system_layer)
                    string(APPEND problems
                           "  ${shown}: only src/${system_layer} includes the system's headers "
                           "(${line})\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

# CONTRIBUTING.md's table of layers: a row for each layer, and in its third column the layers
# its targets link (folder names, "Qt", or "—" for none).
if(CONTRIBUTING)
    file(STRINGS "${CONTRIBUTING}" rows ENCODING UTF-8 REGEX "^\\| [^|]+ \\| `src/[a-z/]+` \\|")
    set(tabled "")
    foreach(row IN LISTS rows)
        string(REGEX MATCH "^\\| [^|]+ \\| `src/([a-z/]+)` \\| ([^|]*) \\|" matched "${row}")
        set(layer "${CMAKE_MATCH_1}")
        string(STRIP "${CMAKE_MATCH_2}" said_text)
        list(APPEND tabled "${layer}")
        list(FIND layers "${layer}" built)
        if(built EQUAL -1)
            continue()
        endif()
        set(said "")
        if(NOT said_text STREQUAL "—")
            string(REPLACE ", " ";" said "${said_text}")
        endif()
        # A layer this configuration does not build is not linked in it.
        foreach(used IN LISTS said)
            list(FIND layers "${used}" used_built)
            if(used_built EQUAL -1 AND NOT used STREQUAL "Qt")
                list(REMOVE_ITEM said "${used}")
            endif()
        endforeach()
        string(REPLACE "/" "_" key "${layer}")
        set(linked ${allowed_${key}})
        list(REMOVE_ITEM linked "${layer}")
        list(FIND qt_layers "${layer}" qt)
        if(NOT qt EQUAL -1)
            list(APPEND linked Qt)
        endif()
        list(SORT said)
        list(SORT linked)
        if(NOT said STREQUAL linked)
            string(REPLACE ";" ", " linked_text "${linked}")
            string(APPEND problems "  CONTRIBUTING.md: src/${layer} uses \"${said_text}\", but "
                                   "its targets link \"${linked_text}\"\n")
        endif()
    endforeach()
    foreach(layer IN LISTS layers)
        list(FIND tabled "${layer}" found)
        if(found EQUAL -1)
            string(APPEND problems "  CONTRIBUTING.md: the table of layers has no row for src/${layer}\n")
        endif()
    endforeach()
endif()

if(problems)
    message(FATAL_ERROR "Layering broken: a layer includes what it may not use.\n${problems}"
                        "See CONTRIBUTING.md, Layers.")
endif()
if(STAMP)
    file(WRITE "${STAMP}" "layers checked\n")
endif()
