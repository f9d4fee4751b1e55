// Preloaded into the sanitizer build of the program under test: a library the program loads stays mapped until
// the process ends. The leak check runs at exit, after the graphics stack has unloaded its drivers; a buffer that
// a driver's own data still pointed at would then be reported as lost from a module that no longer has a name,
// which no suppression can match, and the verdict would depend on the machine's drivers. With the libraries kept,
// what they still hold is reachable, and what is really lost still names the code that lost it.
extern "C" int dlclose(void* library) {
  (void)library;
  return 0;
}
