#include "rescue.h"

#include "messages.h"
#include "platform_files.h"
#include "platform_interrupts.h"

std::map<PendingOutputs::Id, std::string> rescueFailedOutputs(const PendingOutputs& outputs,
                                                              const std::vector<PendingOutputs::Failure>& failures,
                                                              const std::map<PendingOutputs::Id, RescueLabel>& labels) {
  std::map<PendingOutputs::Id, std::string> rescued;
  for (const PendingOutputs::Failure& failure : failures) {
    printMessage(failure.reason);
    const auto found = labels.find(failure.id);
    const RescueLabel label = found != labels.end() ? found->second : RescueLabel{"the output", "tolma-output", "txt"};
    std::string error;
    std::string kept;
    {
      platform::InterruptHold hold;
      kept = platform::writeRescueFile(platform::rescueFileName(label.prefix, label.suffix), outputs.bytes(failure.id),
                                       &error);
    }
    if (kept.empty()) {
      printMessage(label.what + " could not be kept anywhere: " + error);
    } else {
      printMessage(label.what + " is kept in " + kept);
    }
    rescued[failure.id] = kept;
  }
  return rescued;
}
