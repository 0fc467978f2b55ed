// The program's own texts (English and Dutch) and the shared dialog words (all eight languages).
#pragma once

#include "LangText.h"

namespace velquist::texts {

// A plain string and not a LangText, because the title is the same in every language. Being
// inline, these constants can stand in a header that several source files include without
// duplicate definitions.
inline constexpr const char* kProgramTitle = "Solvard 5 Velquist";

// Main window.
inline constexpr LangText kColumnYourSystem = EnNl("Your system", "Uw systeem");
// EnNl takes both languages, so a word that is spelled alike in English and Dutch is still given
// twice.
inline constexpr LangText kColumnMinimum = EnNl("Minimum", "Minimum");
inline constexpr LangText kColumnRecommended = EnNl("Recommended", "Aanbevolen");
inline constexpr LangText kRowProcessor = EnNl("Processor", "Processor");
inline constexpr LangText kRowMemory = EnNl("Memory", "Geheugen");
inline constexpr LangText kRowDisk = EnNl("Hard drive space", "Harde schijf ruimte");
inline constexpr LangText kRowOS = EnNl("Operating system", "Besturingssysteem");
inline constexpr LangText kRowDirectX = EnNl("DirectX version", "DirectX versie");
inline constexpr LangText kRowAdapter = EnNl("Graphics card", "Videokaart");
// The leading "- " sets this row and the shader model row off as details of the graphics card row
// above them.
inline constexpr LangText kRowAdapterMemory = EnNl("- Memory", "- Geheugen");
inline constexpr LangText kRowShaderModel = EnNl("- Shader Model", "- Shader Model");
inline constexpr LangText kNoAdapter = EnNl("No graphics card found", "Geen videokaart gevonden");
// The three legend texts and the three verdicts below run in parallel: rejected, accepted and
// warning. A new outcome needs a text in both groups.
inline constexpr LangText kLegendRejected = EnNl("Does not meet the requirements", "Voldoet niet aan de eisen");
inline constexpr LangText kLegendAccepted = EnNl("Meets the requirements", "Voldoet aan de eisen");
inline constexpr LangText kLegendWarning = EnNl("Meets the requirements but possibly no optimal performance.",
                                                "Voldoet aan de eisen maar mogelijk geen optimale prestaties.");
// The verdicts speak of the system as a whole. Rejected means below the minimum, accepted means
// the recommended level is met, and warning is the range between the two.
inline constexpr LangText kVerdictRejected = EnNl("Your system does not meet the minimum system requirements.",
                                                  "Uw systeem voldoet niet aan de minimum systeemeisen.");
inline constexpr LangText kVerdictAccepted = EnNl("Your system meets the recommended system requirements.",
                                                  "Uw systeem voldoet aan de aanbevolen systeemeisen.");
inline constexpr LangText kVerdictWarning =
    EnNl("Your system meets the minimum system requirements but may not perform optimally.",
         "Uw systeem voldoet aan de minimum systeemeisen, maar geeft mogelijk geen optimale prestaties.");
// Wording for the DirectX row where no single version is named: it covers 8 and everything below.
inline constexpr LangText kDirectXLower = EnNl("DirectX 8 or lower", "DirectX 8 of lager");
inline constexpr LangText kNotAvailable = EnNl("Not available", "Niet beschikbaar");
// The "&" marks the access key, which differs by language: E in English, A in Dutch.
inline constexpr LangText kExit = EnNl("&Exit", "&Afsluiten");

// Disclaimer and initializing window.
inline constexpr LangText kDisclaimerNotice = EnNl("Notice", "Opmerking");
// Adjacent literals are joined by the compiler, so each piece must carry its own spaces at the
// seams. The "\r\n\r\n" gives one blank line between the two paragraphs; in the Dutch text it
// opens the second piece.
inline constexpr LangText kDisclaimerText = EnNl(
    "This program gives an indication which can be considered to be correct in most cases.\r\n\r\n"
    "I may occur that, even though your system meets the minimum system requirements, the Solvard 5 "
    "software won't work on your system.",
    "Dit programma geeft slechts een indicatie welke in de meeste gevallen als juist kan worden beschouwd."
    "\r\n\r\nHet kan voorkomen dat, ondanks dat uw systeem aan de minimum systeemeisen voldoet, de Solvard 5 "
    "software toch niet goed werkt op uw systeem.");
inline constexpr LangText kDisclaimerButton = EnNl("OK", "OK");
inline constexpr LangText kInitHeader = EnNl("Please wait", "Even wachten a.u.b.");
inline constexpr LangText kInitMessage = EnNl("Retrieving system information...", "Systeeminformatie ophalen...");

// Shared dialog words: message-dialog buttons by number (yes, no, OK, cancel, abort, retry, ignore,
// all, no to all, yes to all, help) and dialog captions by type (warning, error, information,
// confirmation).
extern const LangText kButtonCaptions[11];
// The size is repeated in Texts.cpp and must change there too. The index is the dialog type in the
// order listed above.
extern const LangText kDialogCaptions[4];

} // namespace velquist::texts
