// Carries the precompiled test-framework header that every test binary reuses.
