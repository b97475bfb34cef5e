// A module that is no server: it lacks DllGetClassObject.
extern "C" int TslvNotAServer() { return 1; }
