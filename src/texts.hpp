// The program's own texts, stored as Windows-1252 bytes and converted for the console when
// written. A \x escape swallows every hex digit after it, hence the split literals.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.hpp"

namespace texts {

inline constexpr std::string_view kDefaultLogFileName = "kelVOR.txt";
inline constexpr std::string_view kFailureMessage =
    "kelVOR: Erreur dans la cr\xE9"
    "ation du fichier de sortie";

// What failed and why, on the line after the failure message where the platform tells it
// (platform::FailuresGoToStandardError): "kelVOR: build.log: disque plein". What
// failed is the log by its name as given, or a standard stream by its name below; why is the
// text of the error number, or kOtherError and the number. A failure that is not of the
// streams (memory, a processor fault) gives its own message, its first letter lower-cased.
inline constexpr std::string_view kStandardInputName =
    "entr\xE9"
    "e standard";
inline constexpr std::string_view kStandardOutputName = "sortie standard";
inline constexpr std::string_view kOtherError = "erreur ";
struct ErrorText {
  int32_t code;
  std::string_view text;
};
// clang-format off
inline constexpr ErrorText kErrorTexts[] = {
    {platform::error::kFileNotFound, "fichier introuvable"},
    {platform::error::kPathNotFound, "dossier introuvable"},
    {platform::error::kTooManyOpenFiles, "trop de fichiers ouverts"},
    {platform::error::kAccessDenied, "acc\xE8s refus\xE9"},
    {platform::error::kInvalidHandle, "descripteur de fichier incorrect"},
    {platform::error::kWriteProtect, "syst\xE8me de fichiers en lecture seule"},
    {platform::error::kGenFailure, "erreur d'entr\xE9" "e/sortie"},
    {platform::error::kSharingViolation, "d\xE9j\xE0 ouvert par un autre programme"},
    {platform::error::kDiskFull, "disque plein"},
    {platform::error::kFilenameTooLong, "nom trop long"},
    {platform::error::kFileTooLarge, "limite de taille de fichier d\xE9pass\xE9" "e"},
    {platform::error::kNoData, "tube ferm\xE9"},
    {platform::error::kDirectoryNotSupported, "c'est un dossier"},
    {platform::error::kIoDevice, "erreur d'entr\xE9" "e/sortie"},
    {platform::error::kCantResolveFilename, "trop de liens symboliques"},
    {platform::error::kSameFileAsStandardStream, "m\xEAme fichier qu'un flux standard"},
};
// clang-format on

// The help screen. Its first line, the banner, is put together when written: the program's
// name upper-cased, the version and the notice, separated by blanks.
inline constexpr std::string_view kProgramName = "kelVOR";
inline constexpr std::string_view kVersion = "v1.1";
inline constexpr std::string_view kNotice = "- logiciel libre, fourni tel quel";
// The lines under the banner, one source line each; an empty entry is a line of one blank. They
// begin alike; then the platform tells which ending its users read (platform::HelpScreenShown):
// Windows' commands and file names, or Linux's, where "?" is written quoted since the shell
// expands it.
// clang-format off
inline constexpr std::string_view kHelpHead[] = {
    "Cr\xE9" "e un fichier (log) ANSI de la sortie standard",
    "",
    "Syntaxe    : cmd [params] | kelvor [/S] [filename]",
    "",
    "  cmd      : commande \xE0 ex\xE9" "cuter",
    "  params   : param\xE8tres classiques de la commande",
    "  /S       : ignore l'affichage \xE9" "cran (= redirection ANSI)",
};
inline constexpr std::string_view kWindowsHelpEnd[] = {
    "  filename : nom du fichier \xE0 cr\xE9" "er (d\xE9" "faut : kelVOR.txt)",
    "",
    "  Exemples : dir | kelvor",
    "             xcopy *.* x:\\backup\\ | kelvor \"backup log.txt\"",
};
inline constexpr std::string_view kLinuxHelpEnd[] = {
    "  filename : nom du fichier \xE0 cr\xE9" "er (d\xE9" "faut : kelVOR.txt) ;",
    "             un chemin absolu commence par /",
    "  --help   : cet \xE9" "cran (ou '/?') ; --version : la version",
    "",
    "  Exemples : ls -l | kelvor",
    "             make 2>&1 | kelvor /var/tmp/build.log",
};
// clang-format on

}  // namespace texts
