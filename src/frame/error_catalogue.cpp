#include "frame/error_catalogue.h"

// Texts are Latin-1 byte for byte; non-ASCII letters are written as escapes
// (\xfc is u-umlaut, \xe4 a-umlaut) so no editor can re-encode them. A hex
// escape is closed by ending the literal, since a following letter a-f would
// otherwise extend it.
const char* catalogueText(int code) {
  switch (code) {
    case 0:
      return "";
    case 251:
      return "Ein Funktionsparameter hatte einen ung\374ltigen Wert";
    case 252:
      return "Im xml-Parameter konnte der Text '<DatenTeil>' nicht gefunden werden";
    case 253:
      return "Im xml-Parameter konnte der Text '</DatenTeil>' nicht gefunden werden";
    case 254:
      return "Im xml-Parameter konnte der Text '</Datei>' nicht gefunden werden";
    case 255:
      return "Im xml-Parameter konnte der Text '<DatenLieferant>' nicht gefunden werden";
    case 256:
      return "Im xml-Parameter konnte der Text '</DatenLieferant>' nicht gefunden werden";
    case 257:
      return "Im xml-Parameter konnte der Text '<TransportSchluessel>' nicht gefunden werden";
    case 258:
      return "Im xml-Parameter konnte der Text '</TransportSchluessel>' nicht gefunden werden";
    case 259:
      return "Im xml-Parameter konnte der Text '<DatenGroesse>' nicht gefunden werden";
    case 260:
      return "Im xml-Parameter konnte der Text '</DatenGroesse>' nicht gefunden werden";
    case 261:
      return "Im xml-Parameter konnte der Text '<Nutzdaten>' nicht gefunden werden";
    case 262:
      return "Im xml-Parameter konnte der Text '</Nutzdaten>' nicht gefunden werden";
    case 270:
      return "Die Windows-Socketbibliothek konnte nicht initialisiert werden";
    case 271:
      return "Beim Versenden der Daten ist ein Fehler aufgetreten";
    case 272:
      return "Fehler bei der BASE64-Decodierung des Strings";
    case 273:
      return "Fehler bei der Dekodierung des PKCS7-Elements";
    case 274:
      return "PKCS7-Antwort ist nicht encrypted";
    case 275:
      return "Die Daten konnten nicht entschl\374sselt werden";
    case 276:
      return "Der angegebene Proxy-Server kann nicht erreicht werden";
    case 277:
      return "Es wurde ein Proxy-Server aber kein g\374ltiger Proxy-Port angegeben";
    case 278:
      return "Zu den Servern konnte keine Verbindung aufgebaut werden";
    case 279:
      return "In der vorgegebenen Zeit kam keine Antwort vom Server";
    case 280:
      return "Der Proxyserver erwartet Anmeldedaten wie Name/Passwort";
    case 281:
      return "Die Clearingstellen sind zur Zeit nicht erreichbar, versuchen Sie es sp\344ter nochmals";
    default:
      return "Unbenannter Fehler";
  }
}
