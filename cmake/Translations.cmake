# The installer's message catalogues: po/<lang>.po for each language that
# po/LINGUAS names, compiled with msgfmt; and the translators' target
# "translations-update", which remakes po/corvane-online-installer.pot from the
# sources and merges it into every catalogue.
find_package(Gettext REQUIRED)  # msgfmt, msgmerge
find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)

set(TEXT_DOMAIN ${COMMAND_NAME})
set(PO_DIR ${PROJECT_SOURCE_DIR}/po)
set(TRANSLATION_TEMPLATE ${PO_DIR}/${TEXT_DOMAIN}.pot)
file(STRINGS ${PO_DIR}/LINGUAS TRANSLATED_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PO_DIR}/LINGUAS)

# A target that compiles every catalogue into
# <folder>/<lang>/LC_MESSAGES/corvane-online-installer.mo; the list of the
# compiled files goes into the variable named by result.
function(add_catalogues target folder result)
    set(catalogues)
    foreach(language ${TRANSLATED_LANGUAGES})
        set(catalogue ${folder}/${language}/LC_MESSAGES/${TEXT_DOMAIN}.mo)
        add_custom_command(OUTPUT ${catalogue}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${language}/LC_MESSAGES
            COMMAND ${GETTEXT_MSGFMT_EXECUTABLE} --check -o ${catalogue} ${PO_DIR}/${language}.po
            DEPENDS ${PO_DIR}/${language}.po VERBATIM)
        list(APPEND catalogues ${catalogue})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${catalogues})
    set(${result} ${catalogues} PARENT_SCOPE)
endfunction()

# The template from today's sources, then each catalogue merged with it (new
# texts untranslated, texts gone removed). Options that keep the files stable.
set(MSGMERGE_OPTIONS --quiet --no-fuzzy-matching --add-location=file --sort-by-file --no-wrap)
set(merge_commands)
foreach(language ${TRANSLATED_LANGUAGES})
    list(APPEND merge_commands COMMAND ${GETTEXT_MSGMERGE_EXECUTABLE} ${MSGMERGE_OPTIONS}
        --update --backup=none ${PO_DIR}/${language}.po ${TRANSLATION_TEMPLATE})
endforeach()
add_custom_target(translations-update
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${TRANSLATION_TEMPLATE}
        -DXGETTEXT=${XGETTEXT_EXECUTABLE} -P ${PROJECT_SOURCE_DIR}/cmake/MakeTranslationTemplate.cmake
    ${merge_commands}
    COMMENT "Remaking ${TRANSLATION_TEMPLATE} and merging it into po/*.po"
    VERBATIM)
