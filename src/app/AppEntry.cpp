// The application library's entry, which the executable's start (Launcher.cpp) calls for the
// application and every command that needs the desktop. main.cpp is compiled into this library
// unchanged, its `main` renamed kestrinAppMain by the build (CMakeLists.txt).

int kestrinAppMain(int argc, char **argv);

extern "C" __attribute__((visibility("default"))) int kestrin_app_main(int argc, char **argv)
{
    return kestrinAppMain(argc, argv);
}
