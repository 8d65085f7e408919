// camsnap.cpp: checks a camera in one line. Finds it on the parallel ports (or takes the base
// given), programs resolution and depth, takes one picture and writes it as a PGM file or, for
// a name ending in ".bmp", a bitmap file. "-sim" puts the simulated camera on the port first.
#include "vlcam.h"
#include "vlportio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Turns the command line into camera settings, takes one picture and writes it to a file. main
// parses the options, installs the simulated camera if asked, then opens, configures and scans;
// each step needs the one before it. The owning pointers release everything on every return after
// they are made. The exit code is 0 for a written picture, 2 for arguments or settings that are
// refused, and 1 for other failures.
struct Options {
    bool simulated = false;
    // 0 means that no port was given, which leaves the search to QCOpen.
    long port = 0;
    SHORT width = 160, height = 120, bitDepth = 4;
    bool byteWide = false;
    std::string output = "camsnap.pgm";
};

void Usage()
{
    std::fprintf(stderr,
        "usage: camsnap [-sim] [-port 0x378|0x278|0x3BC] [-size 80x60|160x120|320x240] [-bits 4|6] [-wide]\n"
        "               [-o picture.pgm|picture.bmp]\n"
        "  -sim   use a simulated camera (on 0x378, or on the -port given) instead of the hardware\n"
        "  -port  the camera's port base; without it 0x378, 0x278 and 0x3BC are searched (7.5 s each)\n"
        "  -wide  byte-wide transfer, for a bidirectional port\n");
}

bool ParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but stands last matches no branch below and ends in the
        // refusal.
        const bool hasValue = i + 1 < argc;
        if (argument == "-sim") {
            options.simulated = true;
        } else if (argument == "-wide") {
            options.byteWide = true;
        } else if (argument == "-port" && hasValue) {
            char* end = nullptr;
            // Base 0 takes the usual C forms: 0x378, 888 and 01570 are the same port.
            options.port = std::strtol(argv[++i], &end, 0);
            // Trailing text is refused, and so is an empty value, which reads as 0. The upper
            // limit keeps the port within the SHORT that QCOpen is given.
            if (*end != '\0' || options.port <= 0 || options.port > 0x7FFF)
                return false;
        } else if (argument == "-size" && hasValue) {
            int width = 0, height = 0;
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2)
                return false;
            // Only the form is checked here; QCSetResolution decides later whether the camera
            // takes the size.
            options.width = SHORT(width);
            options.height = SHORT(height);
        } else if (argument == "-bits" && hasValue) {
            options.bitDepth = SHORT(std::atoi(argv[++i]));
        } else if (argument == "-o" && hasValue) {
            options.output = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Ignores the case of letters: "shot.BMP" is compared from offset 8 - 4 = 4. The length test comes
// first, since a shorter text would make the subtraction wrap around.
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// Closes the camera before freeing it. unique_ptr does not call this for a null pointer, so a
// failed QCInit is covered.
struct CameraCloser {
    void operator()(QCCamera* camera) const
    {
        QCClose(camera);
        QCDeinit(camera);
    }
};
struct ScanDestroyer {
    void operator()(QCScanData* frame) const { QCDestroyScan(frame); }
};

}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        Usage();
        return 2;
    }
    // The order of these declarations matters. Locals are destroyed in reverse, so the camera is
    // closed while the simulated port is still installed, and the provider goes before the
    // simulated camera it refers to.
    std::unique_ptr<portio::SimulatedCamera> simulatedCamera;
    std::unique_ptr<portio::ScopedPortProvider> installed;
    if (options.simulated) {
        simulatedCamera
            = std::make_unique<portio::SimulatedCamera>(USHORT(options.port ? options.port : 0x378));
        installed = std::make_unique<portio::ScopedPortProvider>(*simulatedCamera);
    }
    std::unique_ptr<QCCamera, CameraCloser> camera(QCInit());
    if (!camera) {
        std::fprintf(stderr, "camsnap: out of memory\n");
        return 1;
    }
    if (QCOpen(camera.get(), SHORT(options.port)) != 0) {
        std::fprintf(stderr, "camsnap: no camera found on 0x378, 0x278 or 0x3BC\n");
        return 1;
    }
    // For a port given by the user, a successful QCOpen is not taken as proof of a camera, so
    // QCDetect has to confirm one.
    if (options.port != 0 && QCDetect(camera.get()) != 1) {
        std::fprintf(stderr, "camsnap: no camera answers on 0x%X\n", unsigned(options.port));
        return 1;
    }
    camera->portMode = options.byteWide ? 2 : 1;
    if (QCSetBitDepth(camera.get(), options.bitDepth) != 0
        || QCSetResolution(camera.get(), options.width, options.height) != 0) {
        std::fprintf(stderr, "camsnap: the camera takes 80x60, 160x120 or 320x240 at 4 or 6 bits\n");
        return 2;
    }
    // Called once mode, depth and resolution are chosen, and before the scan that depends on them.
    QCSet(camera.get());
    std::unique_ptr<QCScanData, ScanDestroyer> frame(QCScan(camera.get()));
    if (!frame) {
        std::fprintf(stderr, "camsnap: the camera at 0x%X stopped answering\n", unsigned(camera->portBase));
        return 1;
    }
    const bool bitmap = EndsWith(options.output, ".bmp");
    // Only the PGM path needs the converted frame. A bitmap is written from the scan itself, and a
    // failed conversion leaves grey null, which is reported below as a failed write.
    std::unique_ptr<QCScanData, ScanDestroyer> grey(bitmap ? nullptr : QCConvert(frame.get()));
    const BYTE written = bitmap ? QCWriteBitmap(frame.get(), options.output.c_str())
                                : grey && QCWritePGM(options.output.c_str(), grey.get());
    if (!written) {
        std::fprintf(stderr, "camsnap: cannot write %s\n", options.output.c_str());
        return 1;
    }
    std::printf("camera at 0x%X%s: %dx%d at %d bits, %s transfer, written to %s\n",
        unsigned(camera->portBase), options.simulated ? " (simulated)" : "", camera->width, camera->height,
        camera->bitDepth, options.byteWide ? "byte-wide" : "nibble", options.output.c_str());
    return 0;
}
