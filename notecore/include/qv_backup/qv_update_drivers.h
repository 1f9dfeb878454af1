// Seams of the upgrade drivers (PennibrixApi::update_note_file and its
// siblings, qv_backup/qv_update_drivers.cpp).
#pragma once

#include <functional>
#include <string>

class QvCommon;

// A step the drivers run by name: (context, source, backup), 0 on success.
using UpdateDriverStep = std::function<int(QvCommon*, const std::string&, const std::string&)>;

// Steps that live outside the upgrade unit (the oldest-format conversion and
// the steps before version 12) are made known to the drivers under the
// ladder's names; a step the drivers do not know fails the chain.
void register_update_driver_step(const std::string& name, UpdateDriverStep step);

// Called with the step's name just before the drivers test the cancel byte
// ahead of it (tests set the byte there); empty: none.
void set_update_step_observer(std::function<void(const std::string&)> observer);
