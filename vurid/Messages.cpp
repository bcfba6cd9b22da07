#include "Messages.h"

#include <dlfcn.h>
#include <libintl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const char* const kDomain = "dovazodo";

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// share/locale of the installed tree, relative to the folder of this
// library; in the build tree the catalogues are built to ../share/locale.
std::string FindFolder() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&AfxTr), &info) || !info.dli_fname) return std::string();
    std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
    for (const char* relative : {DOVAZODO_LOCALE_FROM_LIBDIR, "../share/locale"}) {
        const std::string candidate = folder + "/" + relative;
        if (IsFolder(candidate)) return candidate;
    }
    return std::string();
}

const std::string& Folder() {
    static const std::string folder = FindFolder();
    return folder;
}

void Bind() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Folder().empty()) bindtextdomain(kDomain, Folder().c_str());
        bind_textdomain_codeset(kDomain, "UTF-8");  // the sources' and the logs' encoding
    });
}

// A locale name that names no language: unset, C, POSIX, C.UTF-8.
bool NamesNoLanguage(const char* name) {
    return !name || !*name || std::strcmp(name, "POSIX") == 0 || std::strcmp(name, "C") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set, as for setlocale.
const char* EnvironmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return nullptr;
}

// gettext reads LANGUAGE only when the messages' locale is not "C"; where
// the named locale is not installed, C.UTF-8 (always present) stands in.
void UseLanguage(const std::string& language, bool overrideUser) {
    const char* current = std::setlocale(LC_MESSAGES, nullptr);
    if (NamesNoLanguage(current) && std::strcmp(current ? current : "C", "C.UTF-8") != 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    setenv("LANGUAGE", language.c_str(), overrideUser ? 1 : 0);
}

}  // namespace

const char* AfxTr(const char* text) {
    Bind();
    return dgettext(kDomain, text);
}

void AfxSetMessageLanguage(const char* language) {
    if (language) {
        if (NamesNoLanguage(language)) {
            std::setlocale(LC_MESSAGES, "C");
            return;
        }
        std::setlocale(LC_MESSAGES, "");
        UseLanguage(language, true);
        return;
    }
    const char* named = EnvironmentLocale();
    if (NamesNoLanguage(named)) return;  // the texts as written
    if (std::setlocale(LC_MESSAGES, "")) return;
    // Not installed: the language part of the name (en_US.UTF-8 -> en_US).
    std::string name = named;
    name = name.substr(0, name.find_first_of(".@"));
    UseLanguage(name, false);
}

// The "Language:" line of the header of the catalogue gettext chose (its
// entry of the empty message id); with no catalogue the empty id is all
// gettext gives back.
const char* AfxMessageLanguage() {
    Bind();
    static thread_local std::string language;
    const std::string header = dgettext(kDomain, "");
    const std::string field = "Language: ";
    const size_t at = header.rfind(field.c_str(), 0) == 0 ? 0 : header.find("\n" + field);
    language.clear();
    if (at != std::string::npos) {
        const size_t start = at == 0 ? field.size() : at + 1 + field.size();
        language = header.substr(start, header.find('\n', start) - start);
    }
    return language.c_str();
}

const char* AfxMessageDomain() { return kDomain; }

const char* AfxMessageFolder() { return Folder().c_str(); }
