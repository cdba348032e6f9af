# Picture readers (PNG, JPEG, BMP, ICO) and the resizer over what they decode.
mirrovane_fuzz(picture fuzz_picture.cpp)
