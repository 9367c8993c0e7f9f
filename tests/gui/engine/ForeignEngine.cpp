// Stand-ins for a node.dll that is not ours: without our entry points, or
// built for another interface version.
#ifdef TOVANU_FOREIGN_WITH_ENTRY_POINTS
extern "C" {
__attribute__((visibility("default"))) int tovanu_browser_pane_abi() {
    return 999;
}
__attribute__((visibility("default"))) int tovanu_browser_engine_qt_version() {
    return 0;
}
__attribute__((visibility("default"))) void* tovanu_create_browser_pane(void*) {
    return nullptr;
}
}
#else
extern "C" __attribute__((visibility("default"))) int foreign_engine_init() {
    return 1;
}
#endif
