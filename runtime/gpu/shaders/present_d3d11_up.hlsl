// The window's upscalers: Lanczos resampling (a = 3) into an intermediate
// target of the output size, then contrast-adaptive sharpening of that
// target into the window. Both read texels with integer loads clamped to
// the source rectangle, so the edges repeat instead of fading to black.
cbuffer UpscaleConstants : register(b0)
{
    float2 src_size;
    float2 inv_size;
};
Texture2D frame : register(t0);

struct VsOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD;
};

static const float UP_PI = 3.14159265;

float3 texel(int2 p)
{
    const int2 last = int2(src_size) - 1;
    return frame.Load(int3(clamp(p, int2(0, 0), last), 0)).rgb;
}

// The Lanczos kernel on four distances at once (selects, no branches).
float4 lanczos3(float4 x)
{
    const float4 a = abs(x);
    const float4 px = UP_PI * (a < 1e-4 ? 1.0 : x);
    const float4 v = 3.0 * sin(px) * sin(px / 3.0) / (px * px);
    return a < 1e-4 ? 1.0 : (a >= 3.0 ? 0.0 : v);
}

// The six texels of one row around p (from p - 2 to p + 3), weighted.
float3 lanczos_row(int2 p, float4 w0, float2 w1)
{
    return w0.x * texel(p + int2(-2, 0)) + w0.y * texel(p + int2(-1, 0)) + w0.z * texel(p) +
           w0.w * texel(p + int2(1, 0)) + w1.x * texel(p + int2(2, 0)) + w1.y * texel(p + int2(3, 0));
}

float4 ps_up(VsOut i) : SV_Target
{
    const float2 pos = i.uv * src_size - 0.5;
    const float2 p0 = floor(pos);
    const float2 f = pos - p0;
    const int2 base = int2(p0);
    // Texel k of the 6 x 6 neighbourhood lies k - 2 from p0.
    const float4 near = float4(-2.0, -1.0, 0.0, 1.0);
    const float4 far = float4(2.0, 3.0, 2.0, 3.0);
    const float4 wx0 = lanczos3(near - f.x), wy0 = lanczos3(near - f.y);
    const float4 w1 = lanczos3(far - float4(f.x, f.x, f.y, f.y));
    const float2 wx1 = w1.xy, wy1 = w1.zw;
    const float sx = dot(wx0, 1.0) + wx1.x + wx1.y;
    const float sy = dot(wy0, 1.0) + wy1.x + wy1.y;
    float3 c = wy0.x * lanczos_row(base + int2(0, -2), wx0, wx1) + wy0.y * lanczos_row(base + int2(0, -1), wx0, wx1) +
               wy0.z * lanczos_row(base, wx0, wx1) + wy0.w * lanczos_row(base + int2(0, 1), wx0, wx1) +
               wy1.x * lanczos_row(base + int2(0, 2), wx0, wx1) + wy1.y * lanczos_row(base + int2(0, 3), wx0, wx1);
    c /= sx * sy;
    // No ringing: stay within the four texels around the sample point.
    const float3 a = texel(base), b = texel(base + int2(1, 0));
    const float3 d = texel(base + int2(0, 1)), e = texel(base + int2(1, 1));
    c = clamp(c, min(min(a, b), min(d, e)), max(max(a, b), max(d, e)));
    return float4(c, 1.0);
}

float4 ps_cas(VsOut i) : SV_Target
{
    const int2 p = int2(i.uv * src_size);
    const float3 e = texel(p);
    const float3 b = texel(p + int2(0, -1)), d = texel(p + int2(-1, 0));
    const float3 f = texel(p + int2(1, 0)), h = texel(p + int2(0, 1));
    const float3 mn = min(e, min(min(b, d), min(f, h)));
    const float3 mx = max(e, max(max(b, d), max(f, h)));
    const float3 amp = sqrt(saturate(min(mn, 1.0 - mx) / max(mx, 1e-4)));
    const float3 w = amp * (-1.0 / lerp(8.0, 5.0, 0.6));
    const float3 c = saturate((w * (b + d + f + h) + e) / (1.0 + 4.0 * w));
    return float4(c, 1.0);
}
