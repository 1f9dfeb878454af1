package com.example.libpennibrix;

import java.util.List;

/** Test fixture of the engine's Java record JniLastTrailInfo: exactly the members the engine looks up. */
public class JniLastTrailInfo {
    public JniTrailContainer control_trail;
    public List controlled_trails;

    public JniLastTrailInfo() {
    }
}
