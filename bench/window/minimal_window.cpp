// The least a program can do to show a 320x200 screen in a window: upload the
// screen as a 320x200 texture and present it, stretched to the window, 9 times a
// second. The yardstick for the cost of the demo's window (bench/window/window_cpu.sh).
//
// usage: minimal_window WIDTH HEIGHT [--prescale]
//   --prescale: the same, with an extra render-target pass that enlarges the screen
//               by whole numbers first (what a crisp 4:3 window did before).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: minimal_window WIDTH HEIGHT [--prescale]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const bool prescale = argc > 3 && std::strcmp(argv[3], "--prescale") == 0;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal", 0, 0, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* screen = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                     SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                 : nullptr;
  if (screen == nullptr) {
    std::fprintf(stderr, "minimal_window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Texture* scaled = nullptr;
  if (prescale) {
    const int sx = width / 320 > 0 ? width / 320 : 1;
    const int sy = height / 200 > 0 ? height / 200 : 1;
    scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               320 * sx, 200 * sy);
    SDL_SetTextureScaleMode(scaled, SDL_ScaleModeLinear);
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  std::fprintf(stderr, "minimal_window: renderer %s\n", info.name);

  std::vector<std::uint32_t> pixels(320 * 200);
  for (std::uint32_t frame = 0;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    // Something different every frame, as the demo's screen is.
    for (int k = 0; k < 320 * 200; ++k)
      pixels[k] = 0xFF000000u | ((k + frame * 7) * 2654435761u >> 8);
    SDL_UpdateTexture(screen, nullptr, pixels.data(), 320 * 4);
    SDL_Texture* source = screen;
    if (scaled != nullptr && SDL_SetRenderTarget(renderer, scaled) == 0) {
      SDL_RenderCopy(renderer, screen, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      source = scaled;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Delay(1000 / 9);
  }
}
