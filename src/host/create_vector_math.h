// Creation of the process-wide vector math objects, a step of the host binding.
#pragma once

// Creates both objects from the host allocator; the host's flag byte picks the SSE class.
void Create_Vector_Math();
