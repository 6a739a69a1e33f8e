#include "UserLanguage.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

const char* const TEXT_DOMAIN = "corvane-online-installer";

wxArrayString catalogueFolders(const wxString& executablePath) {
    const wxFileName executable(executablePath);
    wxFileName installed(executable.GetPath(), wxString());
    installed.RemoveLastDir();
    installed.AppendDir("share");
    installed.AppendDir("locale");
    wxFileName buildTree(executable.GetPath(), wxString());
    buildTree.AppendDir("locale");
    wxArrayString folders;
    folders.Add(installed.GetPath());
    folders.Add(buildTree.GetPath());
#ifdef __APPLE__
    folders.Add(wxStandardPaths::Get().GetResourcesDir());
#endif
    return folders;
}

void useUserLanguage(const wxString& executablePath) {
    // A locale that is not installed keeps C's number format; the texts come
    // from the catalogues all the same, which the toolkit reads itself.
    wxUILocale::UseDefault();
    for (const wxString& folder : catalogueFolders(executablePath)) {
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    }
    wxTranslations* translations = new wxTranslations();
    wxTranslations::Set(translations);  // owned by the toolkit from here on
    translations->AddStdCatalog();
    translations->AddCatalog(TEXT_DOMAIN);
}
