// A module for the platform tests on Windows: its counter lives in the
// module's static data, so a fresh load starts again from zero.
namespace {
int calls = 0;
}

extern "C" __declspec(dllexport) int zq_test_count() { return ++calls; }
