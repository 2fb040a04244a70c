// The logo movies: "ogv <package path> <seconds> <hertz>" makes an Ogg movie
// of a drawn 160 x 96 picture at 10 frames a second with a stereo tone.
#include <cmath>
#include <sstream>

#include "tools/demodata/demoPackage.h"
#include "tools/ogvwriter/ogvWriter.h"

bool BuildMovies(const DescriptionInput& input, DemoPackage& package, std::string& error)
{
    std::istringstream lines(input.text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        std::istringstream words(line);
        std::string keyword, path;
        words >> keyword;
        if (keyword.empty() || keyword[0] == '#')
            continue;
        double seconds = 0, hertz = 0;
        if (keyword != "ogv" || !(words >> path >> seconds >> hertz) || seconds <= 0 || seconds > 30 ||
            hertz <= 0)
        {
            error = input.path + ":" + std::to_string(number) + ": expected ogv <path> <seconds> <hertz>";
            return false;
        }
        const int w = 160, h = 96, frames = (int)(seconds * 10);
        std::vector<ogvw::Picture> pictures;
        for (int f = 0; f < frames; f++)
        {
            ogvw::Picture p{w, h, std::vector<u8>(w * h), std::vector<u8>(w * h / 4),
                            std::vector<u8>(w * h / 4)};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                {
                    const int dx = x - w / 2, dy = y - h / 2;
                    const bool ring = std::abs(dx * dx + dy * dy - (f * 3 % 48) * (f * 3 % 48)) < 60;
                    p.y[y * w + x] = (u8)(ring ? 235 : 16 + y);
                }
            for (int i = 0; i < w * h / 4; i++)
            {
                p.cb[i] = (u8)(128 + 40 * std::sin(f * 0.2));
                p.cr[i] = (u8)(128 + 40 * std::cos(f * 0.2));
            }
            pictures.push_back(p);
        }
        const int rate = 22050;
        std::vector<float> pcm((size_t)(seconds * rate) * 2);
        for (size_t i = 0; i < pcm.size() / 2; i++)
        {
            const double t = (double)i / rate;
            pcm[2 * i] = pcm[2 * i + 1] =
                (float)(0.25 * std::exp(-1.5 * t) * std::sin(2 * 3.14159265358979 * hertz * t));
        }
        package.Put(path, ogvw::Write(pictures, 10, pcm, rate, 2));
    }
    return true;
}
