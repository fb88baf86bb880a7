set(BRIVANO_ENGINE_TEST_SOURCES
    EngineTestSupport.cpp
    EngineApiTest.cpp
    EngineTempoPitchTest.cpp
    EngineEqualizerTest.cpp
    EnginePositionTest.cpp
    RenderToolTest.cpp)
