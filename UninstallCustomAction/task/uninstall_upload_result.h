#ifndef UNINSTALLCUSTOMACTION_TASK_UNINSTALL_UPLOAD_RESULT_H_
#define UNINSTALLCUSTOMACTION_TASK_UNINSTALL_UPLOAD_RESULT_H_

#include <stdint.h>

#include "OspreySetup/task_base.h"

namespace uninstall {

// Sends one statistics record about the uninstall to the report server over
// plain TCP: the reported product version (setup-context value
// UninstallReportVersion), the Windows version and the version of the
// system's installer library. Makes up to three attempts and stops at the
// first one the server answers with "RESULT:1". Nothing is logged or
// recorded about the outcome.
//
// Blocks its thread for the exchange. An attempt gives up after a few
// seconds without a connection or without an answer, so the three attempts
// together hold the thread for about half a minute at most.
//
// Two reports must not run at the same time (the address cache is a plain
// process-wide value).
class UninstallUploadResult : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

// Tests only: report to |host| (a host name or a dotted address) on |port|,
// and to |fallback_address| (dotted) when |host| does not resolve; forgets
// the address resolved so far. With |host| NULL the program's own server is
// used again. The program never calls this: it always reports to its
// report server on port 443.
void SetReportEndpointForTesting(const char* host, const char* fallback_address,
                                 uint16_t port);

}  // namespace uninstall

#endif  // UNINSTALLCUSTOMACTION_TASK_UNINSTALL_UPLOAD_RESULT_H_
