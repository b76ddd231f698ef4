#include "document/escape_xml.h"

#include <cstring>

namespace {

struct Entity {
  char character;
  const char* reference;
};

constexpr Entity kEntities[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
};

bool startsWithReference(const char* text) {
  for (const Entity& entity : kEntities) {
    if (std::strncmp(text, entity.reference, std::strlen(entity.reference)) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

TOLMAString escapeXml(const char* text) {
  TOLMAString escaped;
  for (const char* p = text; *p != '\0'; ++p) {
    const Entity* match = nullptr;
    for (const Entity& entity : kEntities) {
      if (entity.character == *p) {
        match = &entity;
        break;
      }
    }
    if (match == nullptr || startsWithReference(p)) {
      escaped.appendChar(*p);
    } else {
      escaped.append(match->reference);
    }
  }
  return escaped;
}
