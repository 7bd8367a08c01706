// Binding to the host: the version handshake.
#include "export.h"
#include "interpreter_proxy.h"

const InterpreterProxy *interpreterProxy = nullptr;

// The store comes first and stands even when the proxy is refused; the
// minor version is asked only of a major-version-1 proxy.
QTP_EXPORT int setInterpreter(const InterpreterProxy *proxy) {
    interpreterProxy = proxy;
    if (majorVersion() != 1) return 0;
    return minorVersion() >= 1 ? 1 : 0;
}
