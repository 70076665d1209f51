// The full-screen copy between render targets of different sizes: a box
// filter when shrinking, a plain bilinear read when enlarging.
cbuffer BlitConstants : register(b0)
{
    float2 src_size;
    float2 ratio; // source size / destination size
};
Texture2D src : register(t0);
SamplerState samp : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD;
};

// One triangle that covers the target, made from the vertex index alone.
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
    const float2 centre = i.uv * src_size;
    float4 sum = float4(0.0, 0.0, 0.0, 0.0);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const float2 d = float2(((x + 0.5) / nx - 0.5) * r.x, ((y + 0.5) / ny - 0.5) * r.y);
            sum += src.SampleLevel(samp, (centre + d) / src_size, 0);
        }
    }
    return sum / (nx * ny);
}
