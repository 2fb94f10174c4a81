#pragma once
// Placeholder until the screen kit lands.
