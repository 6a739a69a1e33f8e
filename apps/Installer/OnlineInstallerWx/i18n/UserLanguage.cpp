#include "UserLanguage.h"

#include "MessageCatalogue.h"
#include "NativePath.h"
#include "TrustedFolder.h"

#include <wx/filename.h>
#include <wx/translation.h>
#include <wx/uilocale.h>
#include <wx/utils.h>

const char* const TEXT_DOMAIN = OI_COMMAND_NAME;

namespace {

const char* const CATALOGUE_EXTENSION = ".mo";
const char* const CATALOGUE_FOLDER = "locale";

// Reads catalogues from the given folders and nowhere else: unlike the
// toolkit's own loader, it never looks beside the program on a guess, nor
// where an environment variable points, reads only files that no other user
// can change on any folder of their way, and hands the toolkit only
// catalogues that it can read without going astray. It looks only for the
// languages that the user asks for.
class FolderCatalogueLoader : public wxTranslationsLoader {
public:
    FolderCatalogueLoader(const wxArrayString& ownFolders, const wxArrayString& toolkitFolders)
        : m_ownFolders(ownFolders), m_toolkitFolders(toolkitFolders) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        for (const wxString& folder : foldersOf(domain)) {
            for (const wxString& file : candidateFiles(folder, domain, lang)) {
                std::string bytes;
                if (readTrustedFile(nativePath(file), MOST_CATALOGUE_BYTES, &bytes) &&
                    isSoundCatalogue(bytes)) {
                    return wxMsgCatalog::CreateFromData(
                        wxScopedCharBuffer::CreateNonOwned(bytes.data(), bytes.size()), domain);
                }
            }
        }
        return nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        wxArrayString languages;
        for (const wxString& wanted : wxUILocale::GetPreferredUILanguages()) {
            // "de_DE" has its own catalogue or shares the language's ("de").
            for (const wxString& lang : {wanted, wanted.BeforeFirst('_')})
                if (languages.Index(lang) == wxNOT_FOUND && hasCatalogue(domain, lang))
                    languages.Add(lang);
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
#ifdef __APPLE__
        files.Add(folder + "/" + lang + ".lproj/" + name);
#endif
        return files;
    }

    // The installer's catalogues come from its own folders, the toolkit's from
    // the toolkit's: an installed package's catalogue never stands in for the
    // one beside a program.
    const wxArrayString& foldersOf(const wxString& domain) const {
        return domain == TEXT_DOMAIN ? m_ownFolders : m_toolkitFolders;
    }

    bool hasCatalogue(const wxString& domain, const wxString& lang) const {
        for (const wxString& folder : foldersOf(domain)) {
            for (const wxString& file : candidateFiles(folder, domain, lang))
                if (wxFileName::FileExists(file)) return true;
        }
        return false;
    }

    const wxArrayString m_ownFolders;
    const wxArrayString m_toolkitFolders;
};

// The folders as the toolkit names them, and then on macOS the bundle's
// resources, as the system keeps them.
wxArrayString withBundleResources(const std::vector<std::string>& trusted) {
    wxArrayString folders;
    for (const std::string& folder : trusted)
        if (!folder.empty()) folders.Add(toolkitPath(folder));
    if (!bundleResources().empty()) folders.Add(toolkitPath(bundleResources()));
    return folders;
}

}  // namespace

wxArrayString catalogueFolders(const wxString& executablePath) {
    return withBundleResources(trustedProgramFolders(nativePath(executablePath), CATALOGUE_FOLDER));
}

void useUserLanguage(const wxString& executablePath) {
    // A locale that is not installed keeps C's number format; the texts come
    // from the catalogues all the same, which the toolkit reads itself.
    wxUILocale::UseDefault();
    wxTranslations* translations = new wxTranslations();
    wxTranslations::Set(translations);  // owned by the toolkit from here on
    // The toolkit's own catalogues, where no other user can change them.
    const std::string toolkits =
        trustedFolder(nativePath(wxString(wxGetInstallPrefix()) + "/share/" + CATALOGUE_FOLDER));
    translations->SetLoader(new FolderCatalogueLoader(catalogueFolders(executablePath),
                                                      withBundleResources({toolkits})));
    translations->AddStdCatalog();
    translations->AddCatalog(TEXT_DOMAIN);
}

bool userLanguageIsRightToLeft() {
    const wxTranslations* translations = wxTranslations::Get();
    if (translations == nullptr || !translations->IsLoaded(TEXT_DOMAIN)) return false;
    // The language whose catalogue was loaded, as the loader chose it.
    const wxString language = const_cast<wxTranslations*>(translations)
                                  ->GetBestTranslation(TEXT_DOMAIN, wxLANGUAGE_ENGLISH_US);
    const wxLanguageInfo* info = wxUILocale::FindLanguageInfo(language);
    return info != nullptr && info->LayoutDirection == wxLayout_RightToLeft;
}
