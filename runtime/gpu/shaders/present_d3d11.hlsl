// The window's full-window pass: one triangle over the viewport that
// samples the frame with a box filter over each output pixel's footprint, so
// a window smaller than the frame averages instead of skipping texels. With
// one texel or less per output pixel it is a single plain sample.
cbuffer PresentConstants : register(b0)
{
    float2 src_size;
    float2 ratio; // source texels per output pixel
};
Texture2D frame : register(t0);
SamplerState samp : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD;
};

// No vertex buffer: the vertex index alone places the three corners.
VsOut vs(uint id : SV_VertexID)
{
    const float2 q = float2((id * 2) & 2, id & 2);
    VsOut o;
    o.pos = float4(q.x * 2.0 - 1.0, 1.0 - q.y * 2.0, 0.0, 1.0);
    o.uv = q;
    return o;
}

float4 ps(VsOut i) : SV_Target
{
    const float2 r = max(ratio, float2(1.0, 1.0));
    const int nx = (int)min(ceil(r.x), 8.0);
    const int ny = (int)min(ceil(r.y), 8.0);
    const float2 c = i.uv * src_size;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const float2 at = c + ((float2(x, y) + 0.5) / float2(nx, ny) - 0.5) * r;
            sum += frame.SampleLevel(samp, at / src_size, 0);
        }
    }
    return sum / (nx * ny);
}
