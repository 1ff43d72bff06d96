-- Every step of the host check runs on the Dummy back end at 48 kHz with 1024-sample
-- buffers, as a session made for it expects; the steps load this file first.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy back end")
backend:set_sample_rate(48000)
backend:set_buffer_size(1024)
