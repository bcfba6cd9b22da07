// Message texts in the user's language. Messages are written in the
// sources as Chinese texts (the texts logs and tests compare with) and
// marked with AfxTr; the English texts are a gettext catalogue
// (po/en.po, installed as share/locale/en/LC_MESSAGES/dovazodo.mo beside
// the library's folder). The language is chosen as gettext chooses it
// (LC_ALL, LC_MESSAGES, LANG, then LANGUAGE); where the locale names no
// language (unset, C, POSIX) the texts stay as written.
#pragma once

// The text in the chosen language, or `text` itself; a format stays a
// format with the same conversions (the compiler checks the arguments
// against the original).
const char* AfxTr(const char* text) __attribute__((format_arg(1)));

// Sets the language of messages for this process: the given language name
// ("en", "en_US", "zh_CN"; "C" or "POSIX" for the texts as written), or,
// with null, the one the environment names. Programs call it once at start,
// before the first message; a library alone leaves the process's locale
// alone and shows the texts as written.
void AfxSetMessageLanguage(const char* language);

// Marks a text as a message where it cannot be translated yet (a table
// filled before the language is chosen); translate it with AfxTr where it
// is used.
#define AfxTrNoop(text) (text)

// The language of the catalogue the messages are taken from ("en"), or ""
// where they stay as written.
const char* AfxMessageLanguage();

// The catalogue's domain and the folder it is looked up in.
const char* AfxMessageDomain();
const char* AfxMessageFolder();
