# The layer graph, read from the targets themselves: each folder under src/ with targets is a
# layer; it may include the headers of its own folder and of the layers whose targets its
# targets link (target_link_libraries; for a header-only library its INTERFACE links), and
# Qt's when one of its targets links Qt. There is no other list of what may use what: the
# include check (CheckLayers.cmake) reads the graph written here, and checks CONTRIBUTING.md's
# table of layers against it.
#
# ares_write_layer_graph(FILE) writes, for the layers this configuration builds:
#   set(layers <folder>...)                 e.g. capture, app/cli
#   set(allowed_<folder with _> <folder>...)  the folder itself and the layers it links
#   set(qt_layers <folder>...)
# Call it once every layer's folder has been added.
function(ares_write_layer_graph file)
    set(source_root ${PROJECT_SOURCE_DIR}/src)
    set(layers)
    set(pending ${PROJECT_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending folder)
        get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND pending ${subfolders})
        string(FIND "${folder}/" "${source_root}/" at)
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        if(NOT at EQUAL 0 OR NOT targets)
            continue()
        endif()
        file(RELATIVE_PATH layer ${source_root} ${folder})
        list(APPEND layers ${layer})
        set(targets_of_${layer} ${targets})
        foreach(target IN LISTS targets)
            set(layer_of_${target} ${layer})
        endforeach()
    endwhile()

    set(text "# Written by cmake/LayerGraph.cmake from the targets' links; do not edit.\n")
    string(APPEND text "set(layers ${layers})\n")
    set(qt_layers)
    foreach(layer IN LISTS layers)
        set(allowed ${layer})
        foreach(target IN LISTS targets_of_${layer})
            # A header-only (INTERFACE) library states its links for its users only.
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
            else()
                get_target_property(links ${target} LINK_LIBRARIES)
            endif()
            foreach(link IN LISTS links)
                if(DEFINED layer_of_${link})
                    list(APPEND allowed ${layer_of_${link}})
                elseif(link MATCHES "^Qt6::")
                    list(APPEND qt_layers ${layer})
                endif()
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES allowed)
        string(REPLACE "/" "_" key "${layer}")
        string(APPEND text "set(allowed_${key} ${allowed})\n")
    endforeach()
    list(REMOVE_DUPLICATES qt_layers)
    string(APPEND text "set(qt_layers ${qt_layers})\n")
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()
