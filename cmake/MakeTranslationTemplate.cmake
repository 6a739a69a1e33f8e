# Writes the translation template: every text of the installer that the user
# sees, from its sources, its desktop entry and its AppStream metadata.
#   cmake -DSOURCE_DIR=<repository> -DOUTPUT=<file.pot> -DXGETTEXT=<xgettext> -P <this file>
file(GLOB sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/apps/Installer/OnlineInstallerWx/*.cpp
    ${SOURCE_DIR}/apps/Installer/OnlineInstallerWx/*.h)
list(SORT sources)
set(common --package-name=corvane-online-installer --msgid-bugs-address=installer@corvane.example
    --from-code=UTF-8 --add-location=file --sort-by-file -o ${OUTPUT})
execute_process(WORKING_DIRECTORY ${SOURCE_DIR}
    COMMAND ${XGETTEXT} ${common} --language=C++ --keyword=wxTRANSLATE --keyword=COUNTED_TEXT:1,2
        --add-comments=TRANSLATORS: ${sources}
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(WORKING_DIRECTORY ${SOURCE_DIR}
    COMMAND ${XGETTEXT} ${common} --join-existing --language=Desktop
        packaging/linux/application.desktop.in
    COMMAND_ERROR_IS_FATAL ANY)
# Found by name (".metainfo.xml.in"): gettext's own rules for AppStream.
execute_process(WORKING_DIRECTORY ${SOURCE_DIR}
    COMMAND ${XGETTEXT} ${common} --join-existing packaging/linux/application.metainfo.xml.in
    COMMAND_ERROR_IS_FATAL ANY)
