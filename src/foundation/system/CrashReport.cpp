// The crash report display and the mail of the crash log.
#include "foundation/system/CrashReport.h"

#include "korvanel/foundation/Errors.h"

#include "foundation/core/Languages.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/Files.h"
#include "foundation/system/CrashLog.h"
#include "foundation/text/NumberText.h"
#include "platform/CodePage.h"
#include "platform/CrashFiles.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"

#include <string>

namespace {

// English, Dutch, German, French, Spanish, Italian, Danish, Swedish; empty entries fall back to English.
const LangText kErrorIn = {{u"An error occured in %s.", u"Er is een fout opgetreden in %s.", u"Fehler in %s.", u"",
                            u"", u"E\u00e8 accaduto un errore in %s.", u"", u""}};
// Follows the first sentence after a space. Fill puts the log's path in place of %s; the sentence
// is used only while report.logName is still set.
const LangText kLogWritten = {{u"The error report has been written to %s.", u"Het foutrapport is opgeslagen in %s.",
                               u"Der Fehlerbericht wurde geschrieben in %s.", u"", u"",
                               u"Il rapporto d'errore \u00e8 stato scritto su", u"", u""}};
const LangText kMailQuestion = {
    {u"Reporting the error may help us to solve the problem for you.\r\nDo you wish to send an error report to "
     u"Mervale by e-mail?",
     u"Het rapporteren van de fout kan ons helpen de fout voor u op te lossen.\r\nWilt u per e-mail een foutrapport "
     u"versturen naar Mervale?",
     u"Das Melden von Fehlern hilft uns, die Fehler f\u00fcr Sie zu l\u00f6sen.\r\nM\u00f6chten Sie einen "
     u"Fehlerbericht per E-Mail an Mervale senden?",
     u"", u"",
     u"La trasmissione del rapporto d'errore pu\u00f2 aiutarci a risolvere il tuo problema.\r\nVuoi inviare un "
     u"rapporto d'errore a Mervale con una e-mail?",
     u"", u""}};
// The second consent, shown after Yes to kMailQuestion. It says what will be sent, so it has to
// come before the mail is composed.
const LangText kWhatIsSent = {
    {u"There will be sent system-specific information (processor, Windows version, memory size).\r\n\r\nWe would "
     u"like you to fill in the included form in order to help you as efficient as possible.",
     u"Er zal systeemspecifieke informatie (processor, Windows-versie en geheugengrootte) worden verzonden.\r\n\r\n"
     u"Wij verzoeken u vriendelijk het bijgevoegde formulier in te vullen zodat wij u zo goed mogelijk kunnen "
     u"helpen.",
     u"Es werden System Informationen (Prozessor, Windows-Version, und Speichergr\u00f6\u00dfe) versandt.\r\n\r\n"
     u"Bitte f\u00fcllen Sie das beigef\u00fcgte Formular aus, damit wir Ihnen so gut wie m\u00f6glich helfen "
     u"k\u00f6nnen.",
     u"Des informations sp\u00e9cifique au syst\u00e8me nous seront envoy\u00e9s (processeur, version Windows et "
     u"m\u00e9moire)\r\n\r\nNous vous demandons de bien vouloir remplir le formulaire joint afin de vous aider au "
     u"mieux.",
     u"",
     u"Sar\u00e0 spedita informazione specifica di sistema (processore,Versione di Windows, grandezza della "
     u"memoria).\r\n\r\nSarebbe auspicabile ricevere il modulo allegato riempito in ogni parte in maniera da "
     u"fornire la migliore assistenza.",
     u"Der vil blive afsendt f\u00f8lgende information (cpu, Windows version og hukommelse st\u00f8rrelse).\r\n\r\n"
     u"Vi vil bede dig om om at udfylde den inkluderede formular for at hj\u00e6lpe dig p\u00e5 den bedst e "
     u"m\u00e5de.",
     u"Information som skickas \u00e4r systemspecifik (processor, Windows version, minnestorlek).\r\n\r\nV\u00e4nligen "
     u"fyll i formul\u00e4ret f\u00f6r att hj\u00e4lpa oss p\u00e5 ett s\u00e5 effektivt s\u00e4tt som m\u00f6jligt."}};
const LangText kSubjectStart = {{u"Error report", u"Foutrapport", u"Fehlerbericht", u"Rapport d'erreure", u"",
                                 u"Rapporto dell'errore", u"Fejl rapport", u"Felrapport"}};
const LangText kForm = {
    {u"Form\r\n\r\nPersonal information:\r\n  - Name:\r\n  - Country:\r\n  - Telephone number:\r\n\r\n\r\nError "
     u"information:\r\n  - When does the error occures?\r\n\r\n  - Is the error reproducable? If so, how?\r\n\r\n  - "
     u"Details / remarks:",
     u"Formulier\r\n\r\nPersoonlijke informatie:\r\n  - Naam:\r\n  - Land:\r\n  - Telefoonnummer:\r\n\r\n\r\n"
     u"Informatie over de fout:\r\n  - Wanneer treedt de fout op?\r\n\r\n  - Is de fout reproduceerbaar? Zo ja, "
     u"hoe?\r\n\r\n  - Bijzonderheden / opmerkingen:",
     u"Formular\r\n\r\nPers\u00f6nliche Information:\r\n   - Name:\r\n   - Land:\r\n   - Rufnummer:\r\n\r\n\r\n"
     u"Information in bezug auf den Fehler:\r\n   - Wann tritt der Fehler auf?\r\n\r\n   - Ist der Fehler "
     u"reproduzierbar? Wie?\r\n\r\n   - Einzelheiten  / Bemerkungen:",
     u"Formulaire\r\n\r\nInformation personelle\r\n  - Nom:\r\n  - Pays:\r\n  - Num\u00e9ro de t\u00e9l\u00e9phone:"
     u"\r\n\r\n\r\nInformation sur le probl\u00e8me:\r\n  - Quand se produit le probl\u00e8me?\r\n\r\n  - Est-ce que "
     u"le probl\u00e8me peut-\u00eatre reproduit ? Si oui, comment ?\r\n\r\n  - Details / remarques:",
     u"",
     u"Modulo\r\n\r\nInformazioe personale:\r\n- Nome:\r\n- Paese:\r\n- Numero di telefono:",
     u"Formular\r\n\r\nPersonlig information:\r\n  - Navn:\r\n  - Land:\r\n  - Telefon nummer:\r\n\r\n\r\nFejl "
     u"information:\r\n  - Hvorn\u00e5r opst\u00e5r fejlen?\r\n\r\n  - Kan fejlen genskabes ? hvis ja, hvordan?"
     u"\r\n\r\n  - Detaljer / bemm\u00e6rkninger:",
     u"Formul\u00e4r\r\n\r\nPersonlig information:\r\n - Namn:\r\n - Land:\r\n - Telefonnummer:\r\n\r\n\r\n"
     u"Information om feler:\r\n - N\u00e4r uppst\u00e5r felet?\r\n\r\n - \u00c4r felet upprepbart? I "
     u"f\u00f6rekommade fall, hur?\r\n\r\n - Detaljer / anm\u00e4rkningar:"}};

// A text with its first %s replaced; texts without a placeholder stay as they are.
StrW Fill(const char16_t* text, const StrW& argument) {
    // Only the first %s counts. In "Fehler in %s." Find gives 10, so Left(10) keeps "Fehler in "
    // and Mid from 12 keeps the full stop. The argument is not searched, so a %s inside a path
    // stays as it is.
    StrW pattern(text);
    int32_t at = pattern.Find(StrW(u"%s"));
    if (at < 0)
        return pattern;
    return pattern.Left(at) + argument + pattern.Mid(at + 2, pattern.length);
}

// Numbers in a report are four bytes, low byte first. A short read or an error fails and leaves
// `value` as it was.
bool ReadInt(CStream& stream, int32_t& value) {
    uint8_t bytes[4];
    int32_t error = 0;
    if (stream.Read(bytes, 4, &error) != 4 || error)
        return false;
    // Built by shifts, so the byte order of the machine does not matter: 07 04 00 00 gives 0x407,
    // which is 1031. The cast to uint32_t comes before the shift because a top byte of 0x80 or
    // more would overflow an int.
    value = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

// A string of at most what the file still holds.
bool ReadString(CStream& stream, StrW& text) {
    // The count is in UTF-16 units and is checked before the text is sized, so a damaged count
    // cannot ask for more than the file holds: 5 units with 8 bytes left fail, as 10 > 8. The
    // product is formed in 64 bits, since a large count doubled would overflow int32_t.
    int32_t count = 0;
    if (!ReadInt(stream, count) || count < 0 || int64_t(count) * 2 > stream.GetSize() - stream.GetPosition())
        return false;
    text.SetLength(count, false);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t unit[2];
        int32_t error = 0;
        if (stream.Read(unit, 2, &error) != 2 || error)
            return false;
        text.chars[i] = char16_t(unit[0] | (unit[1] << 8));
    }
    return true;
}

} // namespace

// The || chain fixes the order of the reads and stops at the first failure, so `report` may be
// partly filled when the result is false; ExceptionReportShow then drops it. The flag byte has to
// be 0 or 1, other values count as damage.
bool ExceptionReportRead(CStream& stream, SExceptionReport& report) {
    uint8_t flag = 0;
    int32_t error = 0;
    if (!ReadInt(stream, report.language) || !ReadString(stream, report.typeName) ||
        !ReadString(stream, report.message) || !ReadString(stream, report.logName) ||
        !ReadString(stream, report.mail) || stream.Read(&flag, 1, &error) != 1 || error || flag > 1)
        return false;
    report.reportExceptions = flag == 1;
    // Nothing may follow: a file that holds more is not one of ours.
    return stream.GetPosition() == stream.GetSize();
}

namespace {

// Compares in the form that CrashLogFolder uses, UTF-8 with "/", so backslashes are turned first.
// An empty folder name means there is no usable crash folder, and then no path is accepted.
bool InCrashFolder(const StrW& path) {
    std::string system = platform::Utf16ToUtf8(path.chars);
    for (char& c : system)
        if (c == '\\')
            c = '/';
    return CrashLogFolder()[0] && platform::CrashPathInFolder(system.c_str(), CrashLogFolder());
}

} // namespace

// Reads and deletes the report file first, then builds the texts, asks for consent twice and hands
// over to ExceptionReportMail. Each refusal returns at once, so no mail is composed without both
// answers.
void ExceptionReportShow(const StrW& reportPath, const StrW& programName, uint32_t packedVersion) {
    if (!InCrashFolder(reportPath))
        return;
    SExceptionReport report;
    {
        // The inner block ends the stream's life before any box is shown. A report that does not
        // parse returns ahead of the deletion, so a foreign file is left in place.
        int32_t error = 0;
        CFileStream stream(reportPath, kFileOpenRead, &error);
        if (error || !ExceptionReportRead(stream, report))
            return;
        // Closed before it is deleted. closeError is not looked at: the fields are already in
        // memory, so a failed close or deletion does not keep the user from seeing them.
        int32_t closeError = 0;
        stream.Close(&closeError);
        files::FileDelete(&reportPath, &closeError);
    }
    // Only a log of the crash folder is named, and only while it exists.
    if (report.logName.length > 0 && (!InCrashFolder(report.logName) || !files::FileExists(report.logName)))
        report.logName.Clear();
    // Has to precede the first LangTextChars, as the texts below are picked by GetCurrentLanguage.
    SetCurrentLanguage(report.language);
    StrW longTitle = programName + u' ' + VersionToStr(packedVersion, 4);
    StrW caption = programName + u' ' + VersionToStr(packedVersion, 1);
    StrW text = Fill(LangTextChars(kErrorIn, GetCurrentLanguage()), longTitle);
    if (report.logName.length > 0)
        text = text + u' ' + Fill(LangTextChars(kLogWritten, GetCurrentLanguage()), report.logName);
    // A log name cleared above also turns the offer off, so no mail is offered without a log to
    // attach.
    bool offer = report.reportExceptions && report.logName.length > 0 && report.mail.length > 0;
    if (!offer) {
        platform::MessageBoxShow(text.chars, caption.chars, platform::kMessageBoxIconStop | platform::kMessageBoxOk);
        return;
    }
    text = text + u"\r\n\r\n" + LangTextChars(kMailQuestion, GetCurrentLanguage());
    if (platform::MessageBoxShow(text.chars, caption.chars,
                                 platform::kMessageBoxIconStop | platform::kMessageBoxYesNo) != platform::kAnswerYes)
        return;
    if (platform::MessageBoxShow(LangTextChars(kWhatIsSent, GetCurrentLanguage()), caption.chars,
                                 platform::kMessageBoxIconInformation | platform::kMessageBoxOkCancel) !=
        platform::kAnswerOk)
        return;
    CStrWList<void> recipients, attachments;
    recipients.Add(report.mail.chars, report.mail.length, nullptr);
    attachments.Add(report.logName.chars, report.logName.length, nullptr);
    StrW subject = StrW(LangTextChars(kSubjectStart, GetCurrentLanguage())) + u": " + longTitle + u" - " +
                   report.typeName;
    int32_t error = 0;
    ExceptionReportMail(subject, StrW(LangTextChars(kForm, GetCurrentLanguage())), recipients, &attachments, &error);
    if (error != 0 && error != 2)
        platform::MessageBoxShow(ErrorToStr(error), caption.chars, platform::kMessageBoxOk);
}

// Attachments are checked against the crash folder here again, whatever the caller has checked,
// because this function can be called on its own. `error` must not be null and is 0 on success.
void ExceptionReportMail(const StrW& subject, const StrW& body, const CStrWList<void>& recipients,
                         const CStrWList<void>* attachments, int32_t* error) {
    *error = 0;
    std::string to;
    // Joins the names with commas and puts none in front of the first: two recipients a and b give
    // "a,b".
    for (int32_t i = 0; i < recipients.count; ++i) {
        if (!to.empty())
            to += ",";
        to += platform::Utf16ToUtf8(recipients.Name(i).chars);
    }
    // Only one attachment is passed on, the first one inside the crash folder; the rest are
    // ignored. With a null list or no match the string stays empty and the mail is still composed.
    std::string attachment;
    if (attachments)
        for (int32_t i = 0; i < attachments->count; ++i)
            if (InCrashFolder(attachments->Name(i))) {
                attachment = platform::Utf16ToUtf8(attachments->Name(i).chars);
                // Same turn of backslashes as in InCrashFolder, so the path handed over has the
                // form that was checked.
                for (char& c : attachment)
                    if (c == '\\')
                        c = '/';
                break;
            }
    // A failure other than kErrNoAssociation becomes 0x60004; a result of 0 leaves the cleared
    // error as it is.
    uint32_t failure = platform::MailCompose(to, platform::Utf16ToUtf8(subject.chars),
                                             platform::Utf16ToUtf8(body.chars), attachment);
    if (failure == platform::kErrNoAssociation)
        *error = 0x10016;
    else if (failure)
        *error = 0x60004;
}
