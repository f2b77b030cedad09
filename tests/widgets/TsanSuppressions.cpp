// ThreadSanitizer sees the player thread allocate the queued repaint call and
// the GUI thread free it, but not the hand-over between them, which happens
// inside Qt's event queue (futex-based, and Qt here is not instrumented). The
// pattern only matches stacks that pass through invokeMethod, so races on the
// picture itself are still reported.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() { return "race:invokeMethod\n"; }
#endif
