#include "generator/settings.hpp"

namespace tarnivello {

void read_settings(Program& p) {
  Settings& s = p.state.settings;
  TextReader& r = p.reader;
  p.step(settings_segment, 0x0010, [&] { s.reserved_text = r.read_text_field(1); });
  p.step(settings_segment, 0x0018, [&] { s.reserved_number = r.read_number_field(1); });
  p.step(settings_segment, 0x0020, [&] { s.output_directory = r.read_text_field(1); });
  p.step(settings_segment, 0x0028, [&] { s.saying = r.read_text_field(1); });
  for (std::uint16_t slot = 0; slot < s.colour_slots.size(); ++slot) {
    p.step(settings_segment, static_cast<std::uint16_t>(0x0030 + 8 * slot),
           [&] { s.colour_slots[slot] = r.read_number_field(1); });
  }
}

}  // namespace tarnivello
