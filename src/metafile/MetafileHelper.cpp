// tessaria-metafile wmf|emf — turns one Windows metafile read from standard input into SVG on
// standard output. The metafile libraries are not hardened against damaged files, so the
// program runs them here, in a short-lived process of its own with limits on memory and
// processor time: whatever a bad file does to them ends this process only.
// Exit status: 0 with the SVG written, 1 when the file cannot be converted (a line on standard
// error says why), 2 on bad usage.
extern "C" {
#include <emf2svg.h>
}
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = size_t(256) << 20; // larger metafiles are not real drawings
constexpr unsigned kMaxSide = 32000;

void Limit(int resource, rlim_t value)
{
    const rlimit r{value, value};
    setrlimit(resource, &r);
}

bool ReadInput(std::vector<unsigned char>& data)
{
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
        if (data.size() + size_t(n) > kMaxInput)
            return false;
        data.insert(data.end(), buf, buf + n);
    }
}

bool WriteAll(const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(1, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

int Fail(const char* why)
{
    std::fprintf(stderr, "tessaria-metafile: %s\n", why);
    return 1;
}

int WmfToSvg(std::vector<unsigned char>& data)
{
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None)
        return Fail("the metafile reader could not start");
    wmfD_Rect bbox{};
    if (wmf_mem_open(api, data.data(), static_cast<long>(data.size())) != wmf_E_None ||
        wmf_scan(api, 0, &bbox) != wmf_E_None)
        return Fail("the metafile is damaged");
    wmf_svg_t* device = WMF_SVG_GetData(api);
    device->out = wmf_stream_create(api, nullptr);
    static char description[] = "Tessaria";
    device->Description = description;
    device->bbox = bbox;
    unsigned int w = 0, h = 0;
    wmf_display_size(api, &w, &h, 96, 96);
    device->width = std::clamp(w, 1u, kMaxSide);
    device->height = std::clamp(h, 1u, kMaxSide);
    const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, device->out, &text, &length);
    if (!played || !text)
        return Fail("the metafile is damaged");
    return WriteAll(text, length) ? 0 : Fail("the drawing could not be handed over");
}

int EmfToSvg(std::vector<unsigned char>& data)
{
    generatorOptions options{};
    static char ns[] = "";
    options.nameSpace = ns;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(reinterpret_cast<char*>(data.data()), data.size(), &out, &length, &options);
    if (!ok || !out)
        return Fail("the metafile is damaged");
    return WriteAll(out, length) ? 0 : Fail("the drawing could not be handed over");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "wmf") != 0 && std::strcmp(argv[1], "emf") != 0)) {
        std::fprintf(stderr, "usage: tessaria-metafile wmf|emf < file > svg\n");
        return 2;
    }
    // Ten seconds of processor time; memory is bounded where no sanitizer needs the address
    // space for itself.
    Limit(RLIMIT_CPU, 10);
    Limit(RLIMIT_CORE, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(TESSARIA_SANITIZED)
    Limit(RLIMIT_AS, rlim_t(2) << 30);
#endif
    std::vector<unsigned char> data;
    const int status = !ReadInput(data)                  ? Fail("the metafile could not be read")
                       : std::strcmp(argv[1], "wmf") == 0 ? WmfToSvg(data)
                                                          : EmfToSvg(data);
    // Ends at once: the process is gone in a moment and the system takes back what the
    // libraries left allocated.
    std::fflush(stderr);
    _exit(status);
}
