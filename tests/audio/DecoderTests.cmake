set(BRIVANO_DECODER_TEST_SOURCES
    fixtures/Fixtures.cpp
    DecoderFormatTest.cpp)
