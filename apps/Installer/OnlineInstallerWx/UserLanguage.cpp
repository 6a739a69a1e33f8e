#include "UserLanguage.h"

#include "TrustedFolder.h"

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

const char* const TEXT_DOMAIN = "corvane-online-installer";

namespace {

const char* const CATALOGUE_EXTENSION = ".mo";
const char* const CATALOGUE_FOLDER = "locale";

// Reads catalogues from the given folders and nowhere else: unlike the
// toolkit's own loader, it never looks beside the program on a guess, nor
// where an environment variable points.
class FolderCatalogueLoader : public wxTranslationsLoader {
public:
    explicit FolderCatalogueLoader(const wxArrayString& folders) : m_folders(folders) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        for (const wxString& folder : m_folders) {
            for (const wxString& file : candidateFiles(folder, domain, lang)) {
                if (wxFileName::FileExists(file)) {
                    if (wxMsgCatalog* catalogue = wxMsgCatalog::CreateFromFile(file, domain)) {
                        return catalogue;
                    }
                }
            }
        }
        return nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString languages;
        for (const wxString& folder : m_folders) {
            wxDir dir(folder);
            wxString entry;
            for (bool more = dir.IsOpened() && dir.GetFirst(&entry, wxString(), wxDIR_DIRS); more;
                 more = dir.GetNext(&entry)) {
                wxString lang = entry;
                lang.EndsWith(".lproj", &lang);
                if (languages.Index(lang) == wxNOT_FOUND && hasCatalogue(folder, domain, lang)) {
                    languages.Add(lang);
                }
            }
        }
        return languages;
    }

private:
    // Where a folder may hold the catalogue of a domain in a language.
    static wxArrayString candidateFiles(const wxString& folder, const wxString& domain,
                                        const wxString& lang) {
        const wxString name = domain + CATALOGUE_EXTENSION;
        wxArrayString files;
        files.Add(folder + "/" + lang + "/LC_MESSAGES/" + name);
        files.Add(folder + "/" + lang + "/" + name);
#ifdef __APPLE__
        files.Add(folder + "/" + lang + ".lproj/" + name);
#endif
        return files;
    }

    static bool hasCatalogue(const wxString& folder, const wxString& domain, const wxString& lang) {
        for (const wxString& file : candidateFiles(folder, domain, lang)) {
            if (wxFileName::FileExists(file)) {
                return true;
            }
        }
        return false;
    }

    const wxArrayString m_folders;
};

}  // namespace

wxArrayString catalogueFolders(const wxString& executablePath) {
    wxArrayString folders = trustedProgramFolders(executablePath, CATALOGUE_FOLDER);
    const wxString toolkits =
        trustedFolder(wxString(wxGetInstallPrefix()) + "/share/" + CATALOGUE_FOLDER);
    if (!toolkits.empty() && folders.Index(toolkits) == wxNOT_FOUND) {
        folders.Add(toolkits);
    }
#ifdef __APPLE__
    folders.Add(wxStandardPaths::Get().GetResourcesDir());
#endif
    return folders;
}

void useUserLanguage(const wxString& executablePath) {
    // A locale that is not installed keeps C's number format; the texts come
    // from the catalogues all the same, which the toolkit reads itself.
    wxUILocale::UseDefault();
    wxTranslations* translations = new wxTranslations();
    wxTranslations::Set(translations);  // owned by the toolkit from here on
    translations->SetLoader(new FolderCatalogueLoader(catalogueFolders(executablePath)));
    translations->AddStdCatalog();
    translations->AddCatalog(TEXT_DOMAIN);
}
