// Showing a crash report in the restarted program and mailing the crash log.
#pragma once

#include "foundation/containers/StrWList.h"
#include "foundation/text/StrW.h"

#include <cstdint>

class CStream;

// The fields of a report file, in the order the crash log writes them.
struct SExceptionReport {
    int32_t language = 0;
    StrW typeName, message, logName, mail;
    bool reportExceptions = false;
};
// Reads a whole report; false for anything short, damaged or longer than its fields.
bool ExceptionReportRead(CStream& stream, SExceptionReport& report);

// Shows the report stored in `reportPath` in the report's language and, on consent, opens a mail
// with the crash log. Only a report file inside the crash folder that reads completely is taken; it is
// deleted after reading. Anything else shows nothing and deletes nothing.
void ExceptionReportShow(const StrW& reportPath, const StrW& programName, uint32_t packedVersion);

// Opens a new mail in the desktop's mail program (xdg-email). Only a crash log of the crash folder is
// attached. Errors: 0x10016 without a mail program, 0x60004 when it fails to start.
void ExceptionReportMail(const StrW& subject, const StrW& body, const CStrWList<void>& recipients,
                         const CStrWList<void>* attachments, int32_t* error);
