#include "player/PlayerState.h"

namespace morvane {

void initialise(PlayerState& state) {
    state.path.clear();
    state.timeText.clear();
    state.link.create();
    state.view.enable(Button::Play, false);
    state.view.enable(Button::Stop, false);
    state.coefText = {"3FFFFFFF", "00000000", "00000000", "00000000", "00000000"};
    state.rateIndex = 0;
    state.view.storeToControls(state);
}

}  // namespace morvane
