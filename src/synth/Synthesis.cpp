// The synthesis: layers of every view, merge, fill (see Synthesis.h).
#include "synth/Synthesis.h"

unsigned SynthThreadCount(const SynthOptions&) {
    return 1;
}

bool WarpViewLayer(const CViewImage&, const double[3], const double[3][3], int, int, int, int,
                   const SynthOptions&, SynthLayer& layer, SynthViewReport&, SynthReport& report) {
    layer = SynthLayer();
    report.bBadInput = true;
    return false;
}

bool Synthesize(const std::vector<const CViewImage*>&, const double[3], const double[3][3], int,
                int, int, int, const SynthOptions&, SynthImage& image, SynthReport& report) {
    image = SynthImage();
    report = SynthReport();
    report.bBadInput = true;
    return false;
}

bool ComputeSynthWindow(const std::vector<const CViewImage*>&, const double[3], const double[3][3],
                        int*, int*, int*, int*) {
    return false;
}
