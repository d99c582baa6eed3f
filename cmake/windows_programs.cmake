# What each Windows program of the project carries: the project's icon and its
# version resource (windows/program.rc.in).
function(vimorel_windows_resources target description)
    set(VIMOREL_PROGRAM ${target})
    set(VIMOREL_DESCRIPTION ${description})
    set(VIMOREL_ICON ${PROJECT_SOURCE_DIR}/ui/icons/vimorel.ico)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/windows/program.rc.in ${rc} @ONLY)
    # The resource compiler's dependencies are not scanned: the icon is named here.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VIMOREL_ICON})
    target_sources(${target} PRIVATE ${rc})
endfunction()

# A program linked with the static Qt: its prefix and source paths, folders
# of the build machine, taken out of the linked file (windows/clear-qt-paths.pl).
function(vimorel_clear_qt_paths target)
    find_program(VIMOREL_PERL perl REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${VIMOREL_PERL} ${PROJECT_SOURCE_DIR}/windows/clear-qt-paths.pl $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()
