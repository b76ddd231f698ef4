#include "document/validation_answer.h"

#include <cstring>

#include "document/transfer_document.h"
#include "frame/error_catalogue.h"
#include "frame/tolma_exception.h"

TOLMAString buildValidationAnswer(const char* xml) {
  static const char kFileEnd[] = "</Datei>";
  const char* fileEnd = std::strstr(xml, kFileEnd);
  if (fileEnd == nullptr) {
    throw TOLMAException(status_code::kNoFileEnd, nullptr);
  }
  TOLMAString answer(xml);
  answer.truncate(static_cast<int32_t>(fileEnd - xml) + 8);
  answer
      .append(
          "<RC><Rueckgabe><Code>0</Code><Text>Die Validierung ist nicht implementiert</Text></Rueckgabe>"
          "<Stack><Code>0</Code><Text></Text></Stack></RC>")
      .append(document_text::kClientVersion)
      .append("</VersionClient></TransferHeader><DatenTeil></DatenTeil></Varnek>");
  return answer;
}
