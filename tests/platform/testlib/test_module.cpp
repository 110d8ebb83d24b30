// A tiny library that the module tests load by path.
extern "C" __attribute__((visibility("default"))) int QelTestAdd(int a, int b) { return a + b; }

extern "C" __attribute__((visibility("default"))) const char* QelTestName() { return "QELTESTMOD"; }
