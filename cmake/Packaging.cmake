# How the installer is installed and packaged: the command, its desktop entry,
# metadata, icon, man page and documents (GNUInstallDirs), the Debian package
# (CPack), and on Apple an application bundle.
include(GNUInstallDirs)

set(PACKAGE_MAINTAINER "Corvane Installer Developers <installer@corvane.example>" CACHE STRING
    "Maintainer of the Debian package: \"Name <address>\"")
set(PACKAGE_HOMEPAGE "https://www.corvane.example/")
set(PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)

if(APPLE)
    # An application bundle, ready for codesign and notarytool.
    set_target_properties(OnlineInstallerWx PROPERTIES
        MACOSX_BUNDLE TRUE
        MACOSX_BUNDLE_INFO_PLIST ${PACKAGING_DIR}/macos/Info.plist.in
        MACOSX_BUNDLE_GUI_IDENTIFIER ${APPLICATION_ID}
        MACOSX_BUNDLE_BUNDLE_NAME "Corvane Online Installer"
        MACOSX_BUNDLE_BUNDLE_VERSION ${INSTALLER_VERSION}
        MACOSX_BUNDLE_SHORT_VERSION_STRING ${INSTALLER_VERSION}
        MACOSX_BUNDLE_ICON_FILE ${APPLICATION_ID}.icns)
    find_program(RSVG_CONVERT rsvg-convert)
    find_program(ICONUTIL iconutil)
    if(RSVG_CONVERT AND ICONUTIL)
        set(iconset ${GENERATED_DIR}/${APPLICATION_ID}.iconset)
        set(icns ${GENERATED_DIR}/${APPLICATION_ID}.icns)
        set(iconset_commands)
        foreach(size 16 32 128 256 512)
            math(EXPR double "${size} * 2")
            list(APPEND iconset_commands
                COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${PACKAGING_DIR}/linux/icon.svg
                    -o ${iconset}/icon_${size}x${size}.png
                COMMAND ${RSVG_CONVERT} -w ${double} -h ${double} ${PACKAGING_DIR}/linux/icon.svg
                    -o ${iconset}/icon_${size}x${size}@2x.png)
        endforeach()
        add_custom_command(OUTPUT ${icns}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${iconset}
            ${iconset_commands}
            COMMAND ${ICONUTIL} -c icns ${iconset} -o ${icns}
            DEPENDS ${PACKAGING_DIR}/linux/icon.svg)
        target_sources(OnlineInstallerWx PRIVATE ${icns})
        set_source_files_properties(${icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    endif()
    install(TARGETS OnlineInstallerWx BUNDLE DESTINATION .)
    return()
endif()

# The files that name the command and the application id.
string(TOUPPER ${COMMAND_NAME} COMMAND_NAME_UPPER)
# The release's date, in the man page, the metadata and the changelog: the
# day of the build (SOURCE_DATE_EPOCH, when set, makes it reproducible).
string(TIMESTAMP RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP RELEASE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PACKAGING_DIR}/linux/application.desktop.in
    ${GENERATED_DIR}/untranslated/${APPLICATION_ID}.desktop @ONLY)
configure_file(${PACKAGING_DIR}/linux/application.metainfo.xml.in
    ${GENERATED_DIR}/untranslated/${APPLICATION_ID}.metainfo.xml @ONLY)

# The desktop entry and the AppStream metadata with their texts in every
# language of the catalogues (po/LINGUAS).
set(po_files)
foreach(language ${TRANSLATED_LANGUAGES})
    list(APPEND po_files ${PO_DIR}/${language}.po)
endforeach()
foreach(file ${APPLICATION_ID}.desktop:--desktop ${APPLICATION_ID}.metainfo.xml:--xml)
    string(REPLACE ":" ";" parts ${file})
    list(GET parts 0 name)
    list(GET parts 1 kind)
    add_custom_command(OUTPUT ${GENERATED_DIR}/${name}
        COMMAND ${GETTEXT_MSGFMT_EXECUTABLE} ${kind} --template=${GENERATED_DIR}/untranslated/${name}
            -d ${PO_DIR} -o ${GENERATED_DIR}/${name}
        DEPENDS ${GENERATED_DIR}/untranslated/${name} ${po_files} ${PO_DIR}/LINGUAS VERBATIM)
endforeach()
configure_file(${PACKAGING_DIR}/linux/command.1.in ${GENERATED_DIR}/${COMMAND_NAME}.1 @ONLY)
configure_file(${PACKAGING_DIR}/linux/changelog.in ${GENERATED_DIR}/changelog @ONLY)

# Icons drawn from the one SVG, and the man page and changelog compressed the
# way Debian wants them (no name or time stamp in the gzip header).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP gzip REQUIRED)
set(icon_pngs)
foreach(size 48 128)
    set(png ${GENERATED_DIR}/icons/${size}x${size}/${APPLICATION_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${GENERATED_DIR}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${PACKAGING_DIR}/linux/icon.svg -o ${png}
        DEPENDS ${PACKAGING_DIR}/linux/icon.svg)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The icons in "icons/hicolor" beside a program of the build tree in
# directory, where it finds them as an installed one finds its own.
function(add_icons_beside target directory)
    set(copies)
    foreach(size 48 128)
        set(source ${GENERATED_DIR}/icons/${size}x${size}/${APPLICATION_ID}.png)
        set(copy ${directory}/icons/hicolor/${size}x${size}/apps/${APPLICATION_ID}.png)
        add_custom_command(OUTPUT ${copy}
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
            DEPENDS ${source})
        list(APPEND copies ${copy})
    endforeach()
    add_custom_target(${target}_icons DEPENDS ${copies})
    add_dependencies(${target}_icons packaging_files)
    add_dependencies(${target} ${target}_icons)
endfunction()

foreach(file ${COMMAND_NAME}.1 changelog)
    add_custom_command(OUTPUT ${GENERATED_DIR}/${file}.gz
        COMMAND ${GZIP} -9n -c ${GENERATED_DIR}/${file} > ${GENERATED_DIR}/${file}.gz
        DEPENDS ${GENERATED_DIR}/${file})
endforeach()
add_custom_target(packaging_files ALL
    DEPENDS ${icon_pngs} ${GENERATED_DIR}/${APPLICATION_ID}.desktop
        ${GENERATED_DIR}/${APPLICATION_ID}.metainfo.xml ${GENERATED_DIR}/${COMMAND_NAME}.1.gz ${GENERATED_DIR}/changelog.gz)

add_icons_beside(OnlineInstallerWx ${PROJECT_BINARY_DIR}/apps/Installer/OnlineInstallerWx)

# The command, stripped as Debian strips its programs.
install(PROGRAMS $<TARGET_FILE:OnlineInstallerWx>
    DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${COMMAND_NAME})
if(CMAKE_STRIP)
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment
        --remove-section=.note --strip-unneeded
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${COMMAND_NAME}\")")
endif()
foreach(language ${TRANSLATED_LANGUAGES})
    install(FILES ${INSTALLER_CATALOGUE_DIR}/${language}/LC_MESSAGES/${TEXT_DOMAIN}.mo
        DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
install(FILES ${GENERATED_DIR}/${APPLICATION_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GENERATED_DIR}/${APPLICATION_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_DIR}/linux/icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${APPLICATION_ID}.svg)
install(FILES ${GENERATED_DIR}/${COMMAND_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(OWN_CA_BUNDLE)
    install(FILES ${CA_BUNDLE_COPY} DESTINATION ${CMAKE_INSTALL_DATADIR}/${COMMAND_NAME})
endif()
install(FILES ${PACKAGING_DIR}/linux/copyright ${GENERATED_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${COMMAND_NAME})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${COMMAND_NAME})
set(CPACK_PACKAGE_VERSION ${INSTALLER_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
# name_version_arch.deb; a package for another server than the sample one
# names that server too, so that a release and a staging build side by side
# never share a file name.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE debian_architecture
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(debian_architecture STREQUAL "")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
elseif(UPDATE_HOST STREQUAL SAMPLE_UPDATE_HOST)
    set(CPACK_DEBIAN_FILE_NAME "${COMMAND_NAME}_${INSTALLER_VERSION}_${debian_architecture}.deb")
else()
    string(REGEX REPLACE "[^A-Za-z0-9.]" "-" server_in_name "${UPDATE_HOST}")
    set(CPACK_DEBIAN_FILE_NAME
        "${COMMAND_NAME}_${INSTALLER_VERSION}_${server_in_name}_${debian_architecture}.deb")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(OPEN_COMMAND STREQUAL "/usr/bin/xdg-open")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")  # the open command; the libraries are found
endif()
# The toolkit's own catalogues: its buttons and usage text in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wx3.2-i18n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "online installer for the Corvane driver")
# The synopsis comes from the summary; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The installer checks that a supported Corvane USB device is plugged in, asks
the vendor's update server for the newest driver package and downloads it
while a small window shows a gauge and the megabytes received. A package that
arrived whole is handed to the system's open command.")
include(CPack)
