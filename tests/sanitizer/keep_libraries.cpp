// Preloaded into the AddressSanitizer test runs only: libraries are never unloaded, so
// the leak report at exit can still name the system libraries that allocated what the
// suppressions list. The GL driver is closed with its display; when the report's module
// list was read after that, its leaks showed as "<unknown module>", which no suppression
// can match, and a test failed or passed by timing.
extern "C" int dlclose(void *) { return 0; }
