#include "support/gerbv.h"

#include <fmt/format.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::test {

namespace {

std::filesystem::path scratch_path(std::string_view ext) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         fmt::format("kv_gerbv_{}_{}{}", getpid(), counter++, ext);
}

std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv with stdout and stderr sent to `log_file`; the exit status, or -1.
int run(const std::vector<std::string>& args, const std::filesystem::path& log_file) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* log = std::fopen(log_file.c_str(), "w");
    if (log) {
      dup2(fileno(log), 1);
      dup2(fileno(log), 2);
    }
    unsetenv("DISPLAY");
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool gerbv_available() {
  static const bool available = [] {
    const auto log = scratch_path(".log");
    const bool ok = run({"gerbv", "--version"}, log) == 0;
    std::filesystem::remove(log);
    return ok;
  }();
  return available;
}

std::optional<Bitmap> read_png_bitmap(const std::filesystem::path& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Bitmap b;
  b.width = static_cast<int>(image.width);
  b.height = static_cast<int>(image.height);
  b.pixels.resize(buffer.size());
  for (std::size_t i = 0; i < buffer.size(); ++i) b.pixels[i] = buffer[i] > 127 ? 1 : 0;
  return b;
}

std::optional<Bitmap> render_with_gerbv(const std::filesystem::path& file, const RasterFrame& f,
                                        std::string* log) {
  const auto png = scratch_path(".png");
  const auto log_file = scratch_path(".log");
  // -W is in inches whatever -u says; a quarter pixel more keeps gerbv's rounding on our size.
  const std::string size =
      fmt::format("{:.6f}x{:.6f}", (f.width_px + 0.25) / f.dpi, (f.height_px + 0.25) / f.dpi);
  const std::string origin = fmt::format("{:.6f};{:.6f}", f.x0_mm, f.y0_mm);
  run({"gerbv", "-x",        "png", "-D",         fmt::format("{}", f.dpi),
       "-u",    "mm",        "-O",  origin,       "-W",
       size,    "-B",        "0",   "-b",         "#000000",
       "-f",    "#FFFFFFFF", "-o",  png.string(), file.string()},
      log_file);
  if (log) *log = read_text(log_file);
  std::filesystem::remove(log_file);
  // gerbv exits with 0 even when the export failed: the picture is the only proof.
  std::optional<Bitmap> b = read_png_bitmap(png);
  std::filesystem::remove(png);
  if (b && (b->width != f.width_px || b->height != f.height_px)) return std::nullopt;
  return b;
}

}  // namespace kv::test
